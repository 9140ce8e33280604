#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/jsep.h"
#include "pc/sdp_serializer.h"
#include "pc/sdp_test_data.h"
#include "pc/session_description.h"

namespace webrtc {
namespace {

std::string Join(const char* const* lines, const char* eol = "\r\n") {
  std::string out;
  for (; *lines; ++lines) out += std::string(*lines) + eol;
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream is(text);
  std::string line;
  while (std::getline(is, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines) {
    if (l == line) return true;
  }
  return false;
}

struct RoundTripCase {
  const char* name;
  const char* const* sdp;
  // Lines that must come out exactly as they went in.
  std::vector<std::string> kept;
};

class SdpRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SdpRoundTripTest, KeepsLinesAndIsStable) {
  const RoundTripCase& c = GetParam();
  SdpParseError error;
  auto desc = CreateSessionDescription(SdpType::kOffer, Join(c.sdp), &error);
  ASSERT_TRUE(desc) << error.line << ": " << error.description;
  std::string written;
  ASSERT_TRUE(desc->ToString(&written));
  std::vector<std::string> out = Lines(written);
  for (const std::string& line : c.kept) EXPECT_TRUE(HasLine(out, line)) << line;
  // Every line that went in comes out, possibly elsewhere in its section.
  for (const char* const* l = c.sdp; *l; ++l) {
    std::string line = *l;
    if (line.compare(0, 12, "a=candidate:") == 0) continue;  // checked in its own test
    if (line.compare(0, 16, "a=msid-semantic:") == 0) continue;
    EXPECT_TRUE(HasLine(out, line)) << "lost: " << line;
  }
  // Writing what we wrote changes nothing.
  auto again = CreateSessionDescription(SdpType::kOffer, written, &error);
  ASSERT_TRUE(again) << error.line << ": " << error.description;
  std::string rewritten;
  ASSERT_TRUE(again->ToString(&rewritten));
  EXPECT_EQ(written, rewritten);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SdpRoundTripTest,
    ::testing::Values(
        RoundTripCase{"rewritten_offer",
                      sdp_test::kRewrittenOffer,
                      {"a=group:BUNDLE 0 1 2", "a=zelkvideonego: 1",
                       "a=udp-blacklist: 10.0.0.1 10.0.0.2", "b=AS:50", "b=AS:1500",
                       "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;"
                       "profile-level-id=42e01f;",
                       "a=simulcast:send h;m;l", "a=rid:h send", "a=ssrc-group:FID 2001 2002",
                       "a=sctp-port:5000", "a=max-message-size:262144",
                       "a=zelkversion:2.0", "a=zelkfecredundancy:0", "a=msid-semantic: WMS stream1"}},
        RoundTripCase{"answer_with_candidates",
                      sdp_test::kAnswerWithCandidates,
                      {"a=candidate:a1b2c3 1 udp 2130706431 127.0.0.1 40000 typ host generation 0",
                       "a=candidate:d4e5f6 1 tcp 1518280447 127.0.0.1 9 typ host tcptype active "
                       "generation 0",
                       "a=candidate:0a0b0c 1 udp 1694498815 203.0.113.7 40001 typ srflx raddr "
                       "127.0.0.1 rport 40000 generation 0",
                       "a=setup:active", "m=application 40000 UDP/DTLS/SCTP webrtc-datachannel",
                       "a=msid-semantic: WMS *"}},
        RoundTripCase{"plan_b", sdp_test::kPlanBOffer, {"a=ssrc:20 msid:s2 t2"}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(SdpParserTest, ReadsTheModel) {
  cricket::SessionDescription desc;
  SdpParseError error;
  ASSERT_TRUE(SdpDeserialize(Join(sdp_test::kRewrittenOffer), &desc, &error))
      << error.description;
  ASSERT_EQ(3u, desc.contents().size());
  const auto* bundle = desc.GetGroupByName(cricket::GROUP_TYPE_BUNDLE);
  ASSERT_TRUE(bundle);
  EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), bundle->content_names);

  const auto& audio = desc.contents()[0];
  EXPECT_EQ(cricket::MEDIA_TYPE_AUDIO, audio.type);
  EXPECT_EQ(50, audio.bandwidth_as);
  EXPECT_EQ("Fx3a", audio.transport.ice_ufrag);
  EXPECT_EQ(cricket::CONNECTIONROLE_ACTPASS, audio.transport.connection_role);
  ASSERT_TRUE(audio.transport.identity_fingerprint);
  EXPECT_EQ("sha-256", audio.transport.identity_fingerprint->algorithm);
  EXPECT_EQ(32u, audio.transport.identity_fingerprint->digest.size());
  ASSERT_EQ(5u, audio.codecs.size());
  EXPECT_EQ("opus", audio.codecs[0].name);
  EXPECT_EQ(2, audio.codecs[0].channels);
  std::string v;
  EXPECT_TRUE(audio.codecs[0].GetParam("useinbandfec", &v));
  EXPECT_EQ("1", v);
  EXPECT_EQ((std::vector<std::string>{"nack", "transport-cc"}), audio.codecs[0].feedback);
  ASSERT_EQ(1u, audio.streams.size());
  EXPECT_EQ("audio1", audio.streams[0].id);
  EXPECT_EQ(std::vector<std::string>{"stream1"}, audio.streams[0].stream_ids);

  const auto& video = desc.contents()[1];
  EXPECT_EQ(RtpTransceiverDirection::kSendOnly, video.direction);
  ASSERT_EQ(3u, video.rids.size());
  ASSERT_EQ(3u, video.simulcast.send_layers.size());
  EXPECT_EQ("l", video.simulcast.send_layers[2][0].rid);
  ASSERT_EQ(1u, video.streams.size());
  EXPECT_EQ((std::vector<uint32_t>{2001, 2002}), video.streams[0].ssrcs);
  ASSERT_TRUE(video.streams[0].get_ssrc_group("FID"));

  const auto& data = desc.contents()[2];
  EXPECT_EQ(cricket::MEDIA_TYPE_DATA, data.type);
  EXPECT_EQ(5000, data.sctp_port);
  EXPECT_EQ(262144, data.max_message_size);
  EXPECT_EQ((std::vector<std::string>{"a=zelkversion:2.0", "a=zelkfecredundancy:0"}),
            data.unknown_lines);
}

TEST(SdpParserTest, PlanBGroupsSsrcsByMsid) {
  cricket::SessionDescription desc;
  ASSERT_TRUE(SdpDeserialize(Join(sdp_test::kPlanBOffer), &desc, nullptr));
  const auto& streams = desc.contents()[0].streams;
  ASSERT_EQ(2u, streams.size());
  EXPECT_EQ("t1", streams[0].id);
  EXPECT_EQ((std::vector<uint32_t>{10, 11}), streams[0].ssrcs);
  EXPECT_EQ("t2", streams[1].id);
  EXPECT_EQ(std::vector<std::string>{"s2"}, streams[1].stream_ids);
}

TEST(SdpParserTest, AcceptsLfLineEndsAndSessionLevelTransport) {
  std::string sdp =
      "v=0\no=- 1 1 IN IP4 0.0.0.0\ns=-\nt=0 0\na=ice-ufrag:sess\na=ice-pwd:sessionpassword0123456\n"
      "a=setup:passive\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\na=mid:d\n\n";
  cricket::SessionDescription desc;
  SdpParseError error;
  ASSERT_TRUE(SdpDeserialize(sdp, &desc, &error)) << error.description;
  EXPECT_EQ("sess", desc.contents()[0].transport.ice_ufrag);
  EXPECT_EQ(cricket::CONNECTIONROLE_PASSIVE, desc.contents()[0].transport.connection_role);
}

TEST(SdpParserTest, StringTypedCreation) {
  SdpParseError error;
  std::unique_ptr<SessionDescriptionInterface> d(
      CreateSessionDescription("answer", Join(sdp_test::kAnswerWithCandidates), &error));
  ASSERT_TRUE(d);
  EXPECT_EQ(SdpType::kAnswer, d->GetType());
  EXPECT_EQ("answer", d->type());
  EXPECT_EQ("3912345678", d->session_id());
  EXPECT_EQ(1u, d->number_of_mediasections());
  EXPECT_EQ(3u, d->description()->contents()[0].candidates.size());
  auto clone = d->Clone();
  std::string a, b;
  EXPECT_TRUE(d->ToString(&a));
  EXPECT_TRUE(clone->ToString(&b));
  EXPECT_EQ(a, b);

  EXPECT_EQ(nullptr, CreateSessionDescription("bogus", Join(sdp_test::kAnswerWithCandidates),
                                              &error));
  EXPECT_NE(std::string::npos, error.description.find("bogus"));
  EXPECT_EQ(SdpType::kPrAnswer, SdpTypeFromString("pranswer"));
  EXPECT_FALSE(SdpTypeFromString("Offer"));
}

struct MalformedCase {
  const char* name;
  std::string sdp;
  const char* bad_line;  // expected SdpParseError::line, "" when not line-specific
};

std::string Base() { return "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"; }
std::string Audio() { return "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n"; }

class SdpMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(SdpMalformedTest, FailsWithLineAndReason) {
  const MalformedCase& c = GetParam();
  SdpParseError error;
  EXPECT_EQ(nullptr, CreateSessionDescription(SdpType::kOffer, c.sdp, &error));
  EXPECT_FALSE(error.description.empty());
  EXPECT_EQ(c.bad_line, error.line);
  cricket::SessionDescription untouched;
  untouched.session_id = "keep";
  EXPECT_FALSE(SdpDeserialize(c.sdp, &untouched, nullptr));
  EXPECT_EQ("keep", untouched.session_id);
  EXPECT_TRUE(untouched.contents().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SdpMalformedTest,
    ::testing::Values(
        MalformedCase{"empty", "", ""},
        MalformedCase{"no_version", "o=- 1 1 IN IP4 0.0.0.0\r\n", "o=- 1 1 IN IP4 0.0.0.0"},
        MalformedCase{"version_1", "v=1\r\n", "v=1"},
        MalformedCase{"no_origin", "v=0\r\ns=-\r\nt=0 0\r\n", ""},
        MalformedCase{"short_origin", "v=0\r\no=- 1 1\r\n", "o=- 1 1"},
        MalformedCase{"no_equals", Base() + "garbage\r\n", "garbage"},
        MalformedCase{"upper_type", Base() + "A=foo\r\n", "A=foo"},
        MalformedCase{"blank_line_inside", Base() + "\r\na=foo\r\n", ""},
        MalformedCase{"short_m_line", Base() + "m=audio 9 RTP/AVP\r\n", "m=audio 9 RTP/AVP"},
        MalformedCase{"bad_port", Base() + "m=audio 70000 RTP/AVP 0\r\n",
                      "m=audio 70000 RTP/AVP 0"},
        MalformedCase{"bad_payload_type", Base() + "m=audio 9 RTP/AVP 128\r\n",
                      "m=audio 9 RTP/AVP 128"},
        MalformedCase{"negative_payload_type", Base() + "m=video 9 RTP/AVP -1\r\n",
                      "m=video 9 RTP/AVP -1"},
        MalformedCase{"rtpmap_no_rate", Base() + Audio() + "a=rtpmap:111 opus\r\n",
                      "a=rtpmap:111 opus"},
        MalformedCase{"rtpmap_bad_pt", Base() + Audio() + "a=rtpmap:x opus/48000\r\n",
                      "a=rtpmap:x opus/48000"},
        MalformedCase{"rtpmap_bad_channels", Base() + Audio() + "a=rtpmap:111 opus/48000/x\r\n",
                      "a=rtpmap:111 opus/48000/x"},
        MalformedCase{"fmtp_bad_pt", Base() + Audio() + "a=fmtp:abc x=1\r\n", "a=fmtp:abc x=1"},
        MalformedCase{"rtcp_fb_alone", Base() + Audio() + "a=rtcp-fb:111\r\n", "a=rtcp-fb:111"},
        MalformedCase{"extmap_id_zero", Base() + Audio() + "a=extmap:0 urn:x\r\n",
                      "a=extmap:0 urn:x"},
        MalformedCase{"extmap_dup_id",
                      Base() + Audio() + "a=extmap:1 urn:x\r\na=extmap:1 urn:y\r\n",
                      "a=extmap:1 urn:y"},
        MalformedCase{"extmap_bad_direction", Base() + Audio() + "a=extmap:1/up urn:x\r\n",
                      "a=extmap:1/up urn:x"},
        MalformedCase{"ssrc_too_big", Base() + Audio() + "a=ssrc:4294967296 cname:x\r\n",
                      "a=ssrc:4294967296 cname:x"},
        MalformedCase{"ssrc_no_attribute", Base() + Audio() + "a=ssrc:5\r\n", "a=ssrc:5"},
        MalformedCase{"ssrc_group_bad", Base() + Audio() + "a=ssrc-group:FID 1 x\r\n",
                      "a=ssrc-group:FID 1 x"},
        MalformedCase{"fingerprint_short", Base() + Audio() + "a=fingerprint:sha-256 AB:CD\r\n",
                      "a=fingerprint:sha-256 AB:CD"},
        MalformedCase{"fingerprint_unknown_alg",
                      Base() + Audio() + "a=fingerprint:md5 AB:CD:EF:01:23:45:67:89:AB:CD:EF:"
                                         "01:23:45:67:89\r\n",
                      "a=fingerprint:md5 AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89"},
        MalformedCase{"fingerprint_bad_hex",
                      Base() + Audio() + "a=fingerprint:sha-1 ZZ:00:00:00:00:00:00:00:00:00:00:"
                                         "00:00:00:00:00:00:00:00:00\r\n",
                      "a=fingerprint:sha-1 ZZ:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:"
                      "00:00:00"},
        MalformedCase{"setup_unknown", Base() + Audio() + "a=setup:both\r\n", "a=setup:both"},
        MalformedCase{"empty_ufrag", Base() + Audio() + "a=ice-ufrag:\r\n", "a=ice-ufrag:"},
        MalformedCase{"candidate_short",
                      Base() + Audio() + "a=candidate:1 1 udp 1 127.0.0.1 5000 typ\r\n",
                      "a=candidate:1 1 udp 1 127.0.0.1 5000 typ"},
        MalformedCase{"candidate_bad_port",
                      Base() + Audio() + "a=candidate:1 1 udp 1 127.0.0.1 99999 typ host\r\n",
                      "a=candidate:1 1 udp 1 127.0.0.1 99999 typ host"},
        MalformedCase{"candidate_bad_type",
                      Base() + Audio() + "a=candidate:1 1 udp 1 127.0.0.1 5 typ magic\r\n",
                      "a=candidate:1 1 udp 1 127.0.0.1 5 typ magic"},
        MalformedCase{"candidate_bad_transport",
                      Base() + Audio() + "a=candidate:1 1 sctp 1 127.0.0.1 5 typ host\r\n",
                      "a=candidate:1 1 sctp 1 127.0.0.1 5 typ host"},
        MalformedCase{"b_as_not_number", Base() + Audio() + "b=AS:fast\r\n", "b=AS:fast"},
        MalformedCase{"duplicate_mid", Base() + Audio() + Audio(), ""},
        MalformedCase{"bundle_unknown_mid", Base() + "a=group:BUNDLE 0 7\r\n" + Audio(), ""},
        MalformedCase{"rid_bad_direction", Base() + Audio() + "a=rid:h sideways\r\n",
                      "a=rid:h sideways"},
        MalformedCase{"simulcast_undeclared_rid",
                      Base() + Audio() + "a=rid:h send\r\na=simulcast:send h;q\r\n", ""},
        MalformedCase{"simulcast_bad_direction", Base() + Audio() + "a=simulcast:up h\r\n",
                      "a=simulcast:up h"},
        MalformedCase{"sctp_port_zero",
                      Base() + "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                               "a=sctp-port:0\r\n",
                      "a=sctp-port:0"},
        MalformedCase{"max_message_size_text",
                      Base() + "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                               "a=max-message-size:big\r\n",
                      "a=max-message-size:big"},
        MalformedCase{"msid_three_fields", Base() + Audio() + "a=msid:a b c\r\n",
                      "a=msid:a b c"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(SdpParserTest, RefusesOversizedText) {
  std::string sdp = Base() + Audio();
  while (sdp.size() <= (1 << 20)) sdp += "a=x-filler:0123456789012345678901234567890123456789\r\n";
  SdpParseError error;
  EXPECT_EQ(nullptr, CreateSessionDescription(SdpType::kOffer, sdp, &error));
  EXPECT_FALSE(error.description.empty());
}

TEST(SdpParserTest, UnknownLinesAndTrailingSemicolonKept) {
  std::string sdp = Base() + "a=x-session:1\r\n" + Audio() +
                    "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;\r\n"
                    "a=x-custom\r\nb=TIAS:64000\r\nk=prompt\r\n";
  auto d = CreateSessionDescription(SdpType::kOffer, sdp);
  ASSERT_TRUE(d);
  std::string out;
  d->ToString(&out);
  auto lines = Lines(out);
  for (const char* l : {"a=x-session:1", "a=fmtp:111 minptime=10;", "a=x-custom", "b=TIAS:64000",
                        "k=prompt"}) {
    EXPECT_TRUE(HasLine(lines, l)) << l;
  }
}

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

// Mangled descriptions (cut, bytes changed, lines dropped or doubled) must
// parse or fail cleanly, never crash or read out of bounds.
TEST(SdpParserRobustnessTest, MangledDescriptionsNeverCrash) {
  const std::string base = Join(sdp_test::kRewrittenOffer) + Join(sdp_test::kAnswerWithCandidates);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int parsed = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string s = base;
    int edits = 1 + next() % 8;
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t pos = next() % s.size();
      switch (next() % 4) {
        case 0:
          s.resize(pos);
          break;
        case 1:
          s[pos] = static_cast<char>(next());
          break;
        case 2:
          s.erase(pos, next() % 40);
          break;
        default:
          s.insert(pos, s.substr(pos, next() % 60));
          break;
      }
    }
    cricket::SessionDescription desc;
    SdpParseError error;
    if (SdpDeserialize(s, &desc, &error)) {
      ++parsed;
      SdpSerialize(desc);
    } else {
      EXPECT_FALSE(error.description.empty());
    }
  }
  EXPECT_LT(parsed, 3000);
}

}  // namespace
}  // namespace webrtc
