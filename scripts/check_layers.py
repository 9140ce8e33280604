#!/usr/bin/python3
"""Fails when a source file includes a header of a layer above its own, or
names a header that stands under more than one include root.

The layers, lowest first, are those of shared/design.md's picture: the
platform's own folders in their order, then the sources, foundation,
signalling, peer connections, room control, facade and bindings. A folder
may include its own layer and any below it. Tests and their helpers (unit
tests, fuzz targets, test utilities, test/ folders) may drive any layer: a
test of a stream runs it under a real peer connection.

Usage: check_layers.py [ROOT]   (ROOT defaults to the repository)
"""
import os
import re
import sys

# (layer name, paths relative to the repository), lowest first. A path is a
# folder or the start of a file name ("call/call_impl" takes call_impl.h and
# .cc); the longest match decides. A few files sit apart from their folder:
# a header-only interface that the layer below needs, or a factory that
# assembles the layers under it.
LAYERS = [
    ("rtc_base", ["platform/rtc_base"]),
    ("system_wrappers", ["platform/system_wrappers"]),
    # Types and interfaces; the video codec interface and its error codes are
    # header-only and the encoder and decoder interfaces stand on them.
    ("api", ["platform/api",
             "platform/modules/video_coding/include/video_codec_interface",
             "platform/modules/video_coding/include/video_error_codes"]),
    ("common", ["platform/common_audio", "platform/common_video"]),
    ("modules", ["platform/modules"]),
    # Built-in codec factories, the forwarding processing header and the
    # simulcast adapter are made of the modules' codecs and processors.
    ("codec_assembly", ["platform/api/audio/audio_processing",
                        "platform/api/audio_codecs/builtin_",
                        "platform/api/video_codecs/builtin_",
                        "platform/media/engine/simulcast_encoder_adapter"]),
    ("call", ["platform/call"]),
    ("streams", ["platform/audio", "platform/video"]),
    # The Call makes the four stream kinds.
    ("call_assembly", ["platform/call/call_impl", "platform/call/call_factory",
                       "platform/api/call/call_factory",
                       "platform/api/call/call_factory_interface"]),
    ("media", ["platform/media"]),
    ("p2p", ["platform/p2p"]),
    ("pc_api", ["platform/api/peer_connection_interface"]),
    ("pc", ["platform/pc"]),
    ("pc_factory", ["platform/api/create_peerconnection_factory"]),
    ("sdk", ["platform/sdk"]),
    ("sources", ["modules/media_player", "modules/audio_effecter",
                 "zelkcore/cpp/src/sdk/zcore_custom",
                 "zelkcore/cpp/src/modules"]),
    # The URL parser lives with the WebSocket client and serves HTTP too.
    ("foundation", ["zelkcore/cpp/src/base", "zelkcore/cpp/src/net/base",
                    "zelkcore/cpp/src/net/http",
                    "zelkcore/cpp/src/sdk/sdk_base",
                    "zelkcore/cpp/src/net/protocol/websocket/url"]),
    ("signalling", ["zelkcore/cpp/src/net/jsonrpc2",
                    "zelkcore/cpp/src/net/protocol",
                    "zelkcore/cpp/src/net/mtr"]),
    ("peer_connections", ["zelkcore/cpp/src/sdk/zcore_webrtc"]),
    ("room_control", ["zelkcore/cpp/src/sdk/zcore_control",
                      "zelkcore/cpp/src/sdk/zcore_net"]),
    ("facade", ["zelkcore/cpp/src"]),
    ("bindings", ["zelkcore/android"]),
    # The demo's driver: an application of the engine.
    ("demo", ["zelkcore/demo"]),
]
# Include roots, as the build's include directories give them.
INCLUDE_ROOTS = ["platform", "zelkcore/cpp/src", "."]
SOURCE_TREES = ["platform", "zelkcore", "modules"]
SUFFIXES = (".h", ".cc", ".cpp", ".c")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
TEST_RE = re.compile(
    r"((^|/)test/|_unittest\.cc$|_fuzzer\.cc$|_test_util\.(h|cc)$|_for_test\.(h|cc)$)")


def layer_of(rel_path):
    """Index of the layer holding rel_path, the longest prefix winning."""
    best, best_len = None, -1
    for index, (_, prefixes) in enumerate(LAYERS):
        for prefix in prefixes:
            if rel_path.startswith(prefix) and len(prefix) > best_len and (
                    len(rel_path) == len(prefix) or
                    rel_path[len(prefix)] in "/." or prefix.endswith("_")):
                best, best_len = index, len(prefix)
    return best


def resolve(root, including_dir, include):
    """The files an include may name: the including folder's own, else every
    include root's. More than one means the build's root order decides."""
    for bases in ([including_dir], INCLUDE_ROOTS):
        found = []
        for base in bases:
            candidate = os.path.normpath(os.path.join(base, include))
            if os.path.isfile(os.path.join(root, candidate)) and \
                    candidate not in found:
                found.append(candidate)
        if found:
            return found
    return []


def violations(root):
    found = []
    for tree in SOURCE_TREES:
        for dirpath, _, files in os.walk(os.path.join(root, tree)):
            for name in files:
                if not name.endswith(SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root)
                if TEST_RE.search(rel):
                    continue
                own = layer_of(rel)
                if own is None:
                    continue
                with open(os.path.join(root, rel), errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE_RE.match(line)
                        if not match:
                            continue
                        targets = resolve(root, os.path.dirname(rel),
                                          match.group(1))
                        if len(targets) > 1:
                            found.append((rel, number, match.group(1),
                                          "ambiguous", " and ".join(targets)))
                            continue
                        if not targets:
                            continue
                        theirs = layer_of(targets[0])
                        if theirs is not None and theirs > own:
                            found.append((rel, number, match.group(1),
                                          LAYERS[own][0], LAYERS[theirs][0]))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else \
        os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = violations(root)
    for rel, number, include, own, theirs in found:
        if own == "ambiguous":
            print(f"{rel}:{number}: includes \"{include}\", which names "
                  f"{theirs}: name it from a root that holds only one")
        else:
            print(f"{rel}:{number}: includes \"{include}\": layer {own} "
                  f"must not use {theirs}, which sits above it")
    if found:
        print(f"{len(found)} upward or ambiguous include(s)")
        return 1
    print("layering: every include goes down or across")
    return 0


if __name__ == "__main__":
    sys.exit(main())
