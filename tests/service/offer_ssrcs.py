"""An offer's SSRC lines as aiortc can use them.

aiortc maps a section's retransmission (RTX) SSRC only when the section lists exactly two
SSRCs, and takes the second for RTX. The engine's video sections also list a FlexFEC
SSRC (a=ssrc-group:FEC-FR), which aiortc cannot use: with three SSRCs it ignores every
retransmission, so each loss waits for a key frame instead of a repair. The media server
hands aiortc the offer without the FEC SSRCs, the group's media SSRC before its RTX one.
What the engine offered is kept as it came.
"""
import re

kGroup = re.compile(r"^a=ssrc-group:(\S+)((?: \d+)+)$")
kSsrc = re.compile(r"^a=ssrc:(\d+) ")


def _fix_section(lines):
    fec, fid = set(), []
    for line in lines:
        m = kGroup.match(line)
        if m and m.group(1) == "FEC-FR":
            fec.update(m.group(2).split()[1:])
        elif m and m.group(1) == "FID":
            fid.append(m.group(2).split())
    out = []
    for line in lines:
        m = kGroup.match(line)
        if m and m.group(1) == "FEC-FR":
            continue
        s = kSsrc.match(line)
        if s and s.group(1) in fec:
            continue
        out.append(line)
    if len(fid) == 1 and len(fid[0]) == 2:
        order = {fid[0][0]: 0, fid[0][1]: 1}
        positions = [i for i, line in enumerate(out) if kSsrc.match(line)]
        ordered = sorted((out[i] for i in positions),
                         key=lambda line: order.get(kSsrc.match(line).group(1), 2))
        for i, line in zip(positions, ordered):
            out[i] = line
    return out


def for_aiortc(sdp):
    """`sdp` with each section's FEC SSRCs left out and its RTX SSRC second."""
    lines = sdp.split("\r\n")
    out, section = [], []
    for line in lines:
        if line.startswith("m="):
            out.extend(_fix_section(section))
            section = []
        section.append(line)
    out.extend(_fix_section(section))
    return "\r\n".join(out)
