"""The network-namespace table: one row per case, each a network condition, the
callbacks it must give and the recovery bounds (the engine's timers plus a stated
slack). netns_run.py runs a row, demo_check.py (through netns_check.py) judges it.

Timers the bounds are made of:
- a connection whose ICE is Disconnected for 5000 ms counts as failed;
- a failed stream is retried at once, then every 3000 ms;
- a lost signalling link is reported with OnConnectionLost, a reconnect round
  starts at once and then every 5000 ms.
"""

# Signalling over WebSocket only, or over KCP only: the VT answer lists one node.
WS = ["vt", "room:n1", "media", "http"]
KCP = ["vt", "room-kcp", "media", "http"]
DISCONNECT_TIMER_MS = 5000
STREAM_RETRY_MS = 3000
ROUND_MS = 5000


class Case:
    def __init__(self, name, condition, seconds, components=WS, link_loss=0, nft_loss=0,
                 blackhole=None, expect=None, waive=()):
        self.name = name
        self.condition = condition
        self.seconds = seconds
        self.components = components
        self.signalling = "kcp" if components is KCP else "ws"
        self.link_loss = link_loss
        self.nft_loss = nft_loss
        # (side, start ms into the run, length ms)
        self.blackhole = blackhole
        self.expect = dict(expect or {})
        # Demo checks this row cannot meet by its nature, by the start of their
        # text, each with why; the row's own expectations stand in for them.
        self.waive = list(waive)

    def events(self):
        if not self.blackhole:
            return []
        side, at, length = self.blackhole
        return [{"side": side, "on": True, "at_ms": at},
                {"side": side, "on": False, "at_ms": at + length}]

    def describe(self):
        return {"case": self.name, "condition": self.condition, "signalling": self.signalling,
                "link_loss": self.link_loss, "nft_loss": self.nft_loss,
                "blackhole": list(self.blackhole) if self.blackhole else None,
                "expect": self.expect, "waive": self.waive}


# A 20 s outage of one side leaves each of its streams without frames for well
# over a third of the run, and the phase it falls in without a fresh picture.
_OUTAGE_WAIVES = [
    ["a: bob's big stream", "the outage takes more than a third of the frames"],
    ["a: bob's sub stream", "the outage takes more than a third of the frames"],
    ["b: alice's big stream", "the outage takes more than a third of the frames"],
    ["b: alice's sub stream", "the outage takes more than a third of the frames"],
    ["a: phase 2 ", "the outage covers the middle third"],
    ["b: phase 2 ", "the outage covers the middle third"],
    ["a: bob's media file tone", "the outage covers the middle third"],
    ["a: bob's music tone", "the outage covers the middle third"],
    ["b: alice's media file tone", "the outage covers the middle third"],
    ["b: alice's music tone", "the outage covers the middle third"],
    ["a: bob's microphone tone (660 Hz) heard in phase 1", "the outage covers its window"],
    ["a: bob's microphone tone (660 Hz) heard in phase 2", "the outage covers its window"],
    ["b: alice's microphone tone (440 Hz) heard in phase 1", "the outage covers its window"],
    ["b: alice's microphone tone (440 Hz) heard in phase 2", "the outage covers its window"],
    # Sent in the outage's first seconds, before the link was known lost: the
    # sender hears of each through OnError(-3304); the room service does not
    # replay to the returning side what it pushed into its dead link.
    ["a: every numbered message of bob", "pushed into a's dead link"],
    ["b: every numbered message of alice", "refused to alice through OnError(-3304)"],
]

# Loss above a tenth counts as congestion: the send estimate falls and the encoders
# send fewer frames than the application pushes. The row judges delivery against
# what the encoders sent instead.
_ENCODER_RATE_WAIVES = [
    [side + ": " + peer + "'s " + stream + " stream: ",
     "under 20% loss the send estimate falls and the encoder sends fewer frames"]
    for side, peer in (("a", "bob"), ("b", "alice")) for stream in ("big", "sub")]

CASES = [
    Case("clean", "no loss: the namespaces and veth pairs alone", 21,
         expect={"no_loss_callbacks": True}),
    Case("sim_loss_5", "5% media loss on the engines' simulated links (seeds 101, 202)", 21,
         link_loss=5,
         expect={"no_loss_callbacks": True, "nack_repairs": True, "loss_reported": True,
                 # Gaps in the pattern's counter over the steady camera thirds: no more
                 # than the clean run's, with this many more allowed per side: single
                 # frames that a repair made late (a publisher holds a fresh packet's
                 # resend 150 ms on a short path) are skipped for the next one.
                 "counter_gaps_slack": 3}),
    Case("sim_loss_20", "20% media loss on the engines' simulated links (seeds 101, 202)", 21,
         link_loss=20,
         expect={"no_loss_callbacks": True, "nack_repairs": True, "loss_reported": True,
                 # Two thirds of what the sender's encoder sent, not of what the
                 # application pushed (the waived checks).
                 "frames_of_encoder": True,
                 # A fifth of the audio lost on each leg, concealed: a tone's share
                 # of its window falls to 0.04-0.08 in the mixed third (0.14 without
                 # loss; an absent one stays under 0.01).
                 "tone_share": 0.03},
         waive=_ENCODER_RATE_WAIVES),
    Case("nft_loss_5_ws", "5% of every packet dropped by nftables on each receiving input, "
         "signalling over WebSocket", 21, nft_loss=5,
         expect={"no_loss_callbacks": True, "nack_repairs": True, "nft_drops": True,
                 "counter_gaps_slack": 3}),
    Case("nft_loss_5_kcp", "5% of every packet dropped by nftables on each receiving input, "
         "signalling over KCP", 21, components=KCP, nft_loss=5,
         expect={"no_loss_callbacks": True, "nack_repairs": True, "nft_drops": True,
                 "counter_gaps_slack": 3}),
    Case("blackhole_3s", "all of side a's traffic dropped for 3 s (from 3.5 s, in the first "
         "third)", 24, blackhole=("a", 3500, 3000),
         expect={"no_loss_callbacks": True,
                 # ICE of a's connections goes Disconnected and comes back, never Failed.
                 "ice_ridden_out": True,
                 # Frames resume this soon after the outage ends (slack for a key frame).
                 "frames_back_ms": 2500}),
    Case("blackhole_20s", "all of side a's traffic dropped for 20 s (from 6 s), "
         "signalling over KCP", 45, components=KCP, blackhole=("a", 6000, 20000),
         expect={
             # a's streams go Failed on the disconnect timer (plus slack).
             "streams_fail_ms": [DISCONNECT_TIMER_MS, 2000],
             # a hears of the lost link during the outage, rounds then come
             # every 5000 ms (slack each), and the link recovers after it.
             "connection_lost": True, "round_ms": [ROUND_MS, 1500],
             "recovery_after_end_ms": ROUND_MS + 3000,
             # Frames resume within a stream retry and a restart of the end.
             "frames_back_ms": STREAM_RETRY_MS + ROUND_MS + 4000},
         waive=_OUTAGE_WAIVES),
]

BY_NAME = {c.name: c for c in CASES}
