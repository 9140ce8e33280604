package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.zemtor.Logging;
import com.zemtor.OpenH264Decoder;
import com.zemtor.OpenH264Encoder;
import com.zemtor.PeerConnectionFactory;
import com.zemtor.YuvHelper;
import com.zemtor.audio.WebRtcAudioRecord;
import java.util.Arrays;
import org.junit.Test;

/** The platform's natives the kit adds: H.264, logging, YUV, rotation switch, record volume. */
public class PlatformNativesTest {
  @Test
  public void h264EncoderOutputDecodes() {
    assertTrue(OpenH264Encoder.nativeIsSupported());
    assertTrue(OpenH264Decoder.nativeIsSupported());
    long encoder = OpenH264Encoder.nativeCreateEncoder();
    long decoder = OpenH264Decoder.nativeCreateDecoder();
    assertNotEquals(0L, encoder);
    assertNotEquals(0L, decoder);
    assertEquals(5, PlatformTestNatives.nativeEncodeDecode(encoder, decoder, 5));
  }

  @Test
  public void fallbackEncoderOverTwoNativeEncodersEncodes() {
    long encoder = com.zemtor.VideoEncoderFallback.nativeCreateEncoder(new OpenH264Encoder(), new OpenH264Encoder());
    assertNotEquals(0L, encoder);
    assertEquals(5, PlatformTestNatives.nativeEncodeDecode(encoder, OpenH264Decoder.nativeCreateDecoder(), 5));
    assertEquals(0L, com.zemtor.VideoEncoderFallback.nativeCreateEncoder(null, new OpenH264Encoder()));
  }

  @Test
  public void logReportWritesOneRecordReportedOrNot() {
    PlatformTestNatives.nativeStartLogCapture();
    Logging.nativeLogReport(2, "JavaTag", "plain line", false);
    Logging.nativeLogReport(1, "JavaTag", "reported line", true);
    String[] lines = PlatformTestNatives.nativeTakeLog();
    String all = Arrays.toString(lines);
    assertTrue(all, all.contains("2|plain|") && all.contains("plain line"));
    assertTrue(all, all.contains("1|report|") && all.contains("reported line"));
    assertFalse(all, all.contains("report|JavaTag: plain line"));
  }

  @Test
  public void rotationSwitchReachesTheFactory() {
    long factory = PlatformTestNatives.nativeCreateRotationFactory();
    assertFalse(PeerConnectionFactory.nativeGetRotationSwitch(factory));
    PeerConnectionFactory.nativeSetRotationSwitch(factory, true);
    assertTrue(PeerConnectionFactory.nativeGetRotationSwitch(factory));
  }

  @Test
  public void recordVolumeWithAndWithoutABuffer() {
    long record = PlatformTestNatives.nativeCreateAudioRecord(true);
    WebRtcAudioRecord.nativeSetRecordVolume(record, 80);
    assertEquals(80, WebRtcAudioRecord.nativeGetRecordVolume(record));
    WebRtcAudioRecord.nativeSetRecordVolume(record, 400);
    assertEquals(150, WebRtcAudioRecord.nativeGetRecordVolume(record));
    PlatformTestNatives.nativeFreeAudioRecord(record);
    long bare = PlatformTestNatives.nativeCreateAudioRecord(false);
    WebRtcAudioRecord.nativeSetRecordVolume(bare, 80);
    assertEquals(0, WebRtcAudioRecord.nativeGetRecordVolume(bare));
    PlatformTestNatives.nativeFreeAudioRecord(bare);
  }

  @Test
  public void olderRecordRegistersItsNatives() {
    long record = PlatformTestNatives.nativeCreateVoiceEngineRecord(true);
    com.zemtor.voiceengine.WebRtcAudioRecord.nativeSetRecordVolume(-5, record);
    assertEquals(0, com.zemtor.voiceengine.WebRtcAudioRecord.nativeGetRecordVolume(record));
    com.zemtor.voiceengine.WebRtcAudioRecord.nativeSetRecordVolume(120, record);
    assertEquals(120, com.zemtor.voiceengine.WebRtcAudioRecord.nativeGetRecordVolume(record));
    com.zemtor.voiceengine.WebRtcAudioRecord.nativeDataIsRecorded(480, record);
    long bare = PlatformTestNatives.nativeCreateVoiceEngineRecord(false);
    com.zemtor.voiceengine.WebRtcAudioRecord.nativeSetRecordVolume(120, bare);
    assertEquals(0, com.zemtor.voiceengine.WebRtcAudioRecord.nativeGetRecordVolume(bare));
  }

  /** An opaque white 4x2 picture. */
  static byte[] white(int stride, int rows) {
    byte[] abgr = new byte[stride * rows];
    Arrays.fill(abgr, (byte) 0xff);
    return abgr;
  }

  @Test
  public void abgrToI420Converts() {
    byte[] y = new byte[8], u = new byte[2], v = new byte[2];
    YuvHelper.nativeABGRToI420Old(white(16, 2), 16, 4, 2, y, 4, u, 2, v, 2);
    for (byte b : y) assertEquals(235, b & 0xff);
    for (byte b : u) assertEquals(128, b & 0xff);
    // Odd sizes: (h+1)/2 chroma rows of (w+1)/2.
    byte[] y3 = new byte[9], u3 = new byte[4], v3 = new byte[4];
    YuvHelper.nativeABGRToI420Old(white(12, 3), 12, 3, 3, y3, 3, u3, 2, v3, 2);
    assertEquals(235, y3[8] & 0xff);
    assertEquals(128, v3[3] & 0xff);
  }

  /** Each row undersizes one plane or stride; nothing may be written. */
  @Test
  public void abgrToI420RefusesUndersizedPlanes() {
    Object[][] rows = {
      {"source shorter than stride x rows", white(16, 1), 16, new byte[8], 4, new byte[2], 2, new byte[2], 2},
      {"source stride below 4 x width", white(16, 2), 8, new byte[8], 4, new byte[2], 2, new byte[2], 2},
      {"Y shorter", white(16, 2), 16, new byte[7], 4, new byte[2], 2, new byte[2], 2},
      {"Y stride below width", white(16, 2), 16, new byte[8], 3, new byte[2], 2, new byte[2], 2},
      {"U shorter", white(16, 2), 16, new byte[8], 4, new byte[1], 2, new byte[2], 2},
      {"V stride below chroma width", white(16, 2), 16, new byte[8], 4, new byte[2], 2, new byte[2], 1},
      {"null V", white(16, 2), 16, new byte[8], 4, new byte[2], 2, null, 2},
    };
    for (Object[] r : rows) {
      byte[] y = (byte[]) r[3], u = (byte[]) r[5], v = (byte[]) r[7];
      YuvHelper.nativeABGRToI420Old((byte[]) r[1], (int) r[2], 4, 2, y, (int) r[4], u, (int) r[6], v, (int) r[8]);
      assertArrayEquals((String) r[0], new byte[y.length], y);
      assertArrayEquals((String) r[0], new byte[u.length], u);
      if (v != null) assertArrayEquals((String) r[0], new byte[v.length], v);
    }
  }
}
