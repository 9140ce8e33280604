"""The relay's receiving-leg buffers (receive_buffers.py) on a fake clock.

Run: /usr/bin/python3 -B -m unittest service.test_receive_buffers   (from tests/)
"""
import os
import sys
import unittest

from aiortc.rtp import RtpPacket

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from service.receive_buffers import (AudioBuffer, VideoBuffer, kGapWait,  # noqa: E402
                                     kMaxHeld)

kKey = b"K"  # a payload that starts a key frame, for these tests


def packet(seq, ts, marker=True, key=False):
    p = RtpPacket(payload_type=96, marker=int(marker), sequence_number=seq & 0xFFFF,
                  timestamp=ts, payload=kKey if key else b"d")
    p._data = b"%d;" % seq
    return p


class Clock:
    def __init__(self):
        self.now = 100.0

    def __call__(self):
        return self.now


class AudioBufferTest(unittest.TestCase):
    def test_every_packet_at_once(self):
        # (sequence number, handed on): aiortc's buffer held four frames back and a gap
        # until sixteen later.
        steps = [(10, True), (11, True), (23, True),   # a gap of 11 (silence, a loss)
                 (23, False), (20, False),              # repeated, late
                 (24, True), (60000, True),             # far behind: the sender restarted
                 (60001, True)]
        buffer = AudioBuffer()
        for seq, passes in steps:
            pli, frame = buffer.add(packet(seq, seq * 960))
            self.assertFalse(pli)
            self.assertEqual(frame is not None, passes, seq)
            if frame is not None:
                self.assertEqual((frame.data, frame.timestamp), (b"%d;" % seq, seq * 960))


class VideoBufferTest(unittest.TestCase):
    def run_steps(self, steps, start=1000):
        """steps: (advance s, seq offset, frame number, marker, key) -> per add
        (frame numbers handed on, in order; whether a key frame was asked for)."""
        clock = Clock()
        delivered = []
        buffer = VideoBuffer(lambda p: p.payload == kKey, delivered.append, clock)
        out = []
        for advance, seq, frame_no, marker, key in steps:
            clock.now += advance
            pli, frame = buffer.add(packet(start + seq, frame_no * 3000, marker, key))
            frames = delivered + ([frame] if frame is not None else [])
            delivered.clear()
            out.append(([f.timestamp // 3000 for f in frames], pli))
        return out

    def test_cases(self):
        w = kGapWait
        cases = {
            "a frame goes on at its marker":
                ([(0, 0, 1, True, True), (0, 1, 2, False, False), (0, 2, 2, True, False)],
                 [([1], False), ([], False), ([2], False)]),
            "without a marker, when the next frame begins":
                ([(0, 0, 1, False, True), (0, 1, 2, True, False)],
                 [([], False), ([1, 2], False)]),
            "a filled gap hands on every frame it held, in order":
                ([(0, 0, 1, True, True), (0, 2, 3, True, False), (0, 3, 4, True, False),
                  (0.1, 1, 2, True, False)],
                 [([1], False), ([], False), ([], False), ([2, 3, 4], False)]),
            "a repeated or late packet is dropped":
                ([(0, 0, 1, True, True), (0, 1, 2, True, False), (0, 0, 1, True, True),
                  (0, 2, 3, True, False)],
                 [([1], False), ([2], False), ([], False), ([3], False)]),
            "a gap open for the wait is given up: a key frame asked, frames from it on":
                ([(0, 0, 1, True, True), (0, 5, 6, True, False), (w - 0.01, 6, 7, True, False),
                  (0.01, 7, 8, True, False), (0, 8, 9, True, False),
                  (0, 9, 10, False, True), (0, 10, 10, True, False), (0, 11, 11, True, False),
                  (0, 3, 4, True, False)],  # a retransmission after the give-up
                 [([1], False), ([], False), ([], False),
                  ([], True), ([], False),
                  ([], False), ([10], False), ([11], False),
                  ([], False)]),
            "a key frame already held after the gap goes on at the give-up":
                ([(0, 0, 1, True, True), (0, 2, 3, True, True), (w, 3, 4, True, False)],
                 [([1], False), ([], False), ([3, 4], True)]),
            "a jump past what may be held starts over at a key frame":
                ([(0, 0, 1, True, True), (0, kMaxHeld + 1, 9, True, False),
                  (0, kMaxHeld + 2, 10, True, True)],
                 [([1], False), ([], True), ([10], False)]),
            "sequence numbers wrap":
                ([(0, 0, 1, True, True), (0, 1, 2, True, False), (0, 2, 3, True, False)],
                 [([1], False), ([2], False), ([3], False)], 0xFFFF),
        }
        for name, case in cases.items():
            steps, want = case[0], case[1]
            start = case[2] if len(case) > 2 else 1000
            with self.subTest(name):
                self.assertEqual(self.run_steps(steps, start), want)


if __name__ == "__main__":
    unittest.main()
