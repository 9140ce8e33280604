"""The receiving leg sends no rate estimate (REMB) to its publisher.

aiortc's receive-side estimate grows only to 1.5 times what arrives plus 10 kbit/s,
and our publisher does not probe above what its encoder makes: the estimate would pin
the publisher near the mean rate of a plain picture, and every burst above it (a key
frame asked for after a loss, the player's larger picture, a second stream) would make
the encoder drop frames. The publisher keeps its own estimate from the loss reports.
"""


def send_no_estimate(receiver):
    """`receiver`: an RTCRtpReceiver of a publish session's video."""
    receiver._RTCRtpReceiver__remote_bitrate_estimator = None
