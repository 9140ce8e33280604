#!/usr/bin/python3
"""The layering check passes a tree that includes downwards and names an
include that goes up."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                     "check_layers.py")


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True,
                          text=True, timeout=60)


class CheckLayersTest(unittest.TestCase):
    BASE = {
        "platform/rtc_base/logging.h": "#pragma once\n",
        "platform/api/rtp_extension.h": '#include "rtc_base/logging.h"\n',
        "platform/pc/peer_connection.h": '#include "api/rtp_extension.h"\n',
        "platform/modules/rtp_rtcp/rtp_sender.h":
            '#include "api/rtp_extension.h"\n',
        "zelkcore/cpp/src/sdk/zcore_webrtc/mrl_peer.h":
            '#include "pc/peer_connection.h"\n',
    }

    def test_cases(self):
        cases = [
            ("downward includes pass", {}, 0, None),
            ("module including pc fails",
             {"platform/modules/rtp_rtcp/rtp_sender.cc":
              '#include "pc/peer_connection.h"\n'},
             1, "platform/modules/rtp_rtcp/rtp_sender.cc:1"),
            ("platform including the engine fails",
             {"platform/pc/peer_connection.cc":
              '#include "sdk/zcore_webrtc/mrl_peer.h"\n'},
             1, "layer pc must not use peer_connections"),
            ("a unit test may drive an upper layer",
             {"platform/modules/rtp_rtcp/rtp_sender_unittest.cc":
              '#include "pc/peer_connection.h"\n'}, 0, None),
            ("a header named from the repository root keeps its layer",
             {"platform/sdk/android/frame_jni.h": "#pragma once\n",
              "platform/sdk/android/frame_jni.cc":
              '#include "platform/sdk/android/frame_jni.h"\n',
              "zelkcore/android/src/jni/sink.cc":
              '#include "platform/sdk/android/frame_jni.h"\n'}, 0, None),
            ("the pc named through the repository root still fails",
             {"platform/sdk/android/frame_jni.h": "#pragma once\n",
              "platform/pc/peer_connection.cc":
              '#include "platform/sdk/android/frame_jni.h"\n'},
             1, "layer pc must not use sdk"),
            ("a header under two include roots is ambiguous",
             {"platform/sdk/android/frame_jni.h": "#pragma once\n",
              "zelkcore/cpp/src/sdk/android/frame_jni.h": "#pragma once\n",
              "platform/sdk/android/frame_jni.cc":
              '#include "sdk/android/frame_jni.h"\n'},
             1, "names platform/sdk/android/frame_jni.h and "
                "zelkcore/cpp/src/sdk/android/frame_jni.h"),
            ("system headers and unknown files are ignored",
             {"platform/rtc_base/thread.cc":
              '#include <vector>\n#include "missing/header.h"\n'}, 0, None),
        ]
        for name, extra, want_code, want_text in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**self.BASE, **extra})
                result = run_check(root)
                self.assertEqual(result.returncode, want_code, result.stdout)
                if want_text:
                    self.assertIn(want_text, result.stdout)


if __name__ == "__main__":
    unittest.main()
