package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import org.junit.After;
import org.junit.Test;
import org.zelk.webrtc.sdk.bean.ZELKCoreMediaPlayerSource;

/**
 * Every native of the engine, media-player and media-option classes, once with the recording
 * engine (what the engine got, what Java got back) and once without an engine.
 */
public class NativesTableTest {
  /** Stands for any non-zero address. */
  static final Object NONZERO = new Object() {
    @Override public String toString() { return "NONZERO"; }
  };

  static final class Row {
    final String name;
    final Callable<Object> call;
    final Object withEngine;
    final Object withoutEngine;
    final String[] calls;

    Row(String name, Callable<Object> call, Object withEngine, Object withoutEngine, String... calls) {
      this.name = name;
      this.call = call;
      this.withEngine = withEngine;
      this.withoutEngine = withoutEngine;
      this.calls = calls;
    }
  }

  interface VoidCall {
    void run() throws Exception;
  }

  static Callable<Object> v(VoidCall c) {
    return () -> {
      c.run();
      return null;
    };
  }

  /** Heap addresses become PTR; the tests' own small addresses stay. */
  static String[] normalise(String[] calls) {
    String[] out = new String[calls.length];
    for (int i = 0; i < calls.length; i++) {
      StringBuilder b = new StringBuilder();
      java.util.regex.Matcher m = java.util.regex.Pattern.compile("0x[0-9a-f]+").matcher(calls[i]);
      int last = 0;
      while (m.find()) {
        long value = Long.parseLong(m.group().substring(2), 16);
        b.append(calls[i], last, m.start()).append(value >= 0x100000 ? "PTR" : m.group());
        last = m.end();
      }
      out[i] = b.append(calls[i].substring(last)).toString();
    }
    return out;
  }

  static void check(String what, Object expected, Object actual) {
    if (expected == NONZERO) {
      assertNotEquals(what, 0L, actual);
    } else {
      assertEquals(what, expected, actual);
    }
  }

  static final String ENC = "{1,500,640,360,15,2}";
  static final Beans.Journal JOURNAL = new Beans.Journal();

  static ZELKCoreMediaPlayerSource playerSource() {
    ZELKCoreMediaPlayerSource s = new ZELKCoreMediaPlayerSource();
    s.path = "/v.mp4";
    s.id = 1;
    s.loopCount = -1;
    s.publish = true;
    s.startTimeMs = 250;
    s.autoPlay = false;
    s.videoEncodeWidth = 640;
    s.videoEncodeHeight = 360;
    s.videoEncodeFps = 15;
    s.videoEncodeBitrate = 800;
    return s;
  }

  static List<Row> rows() {
    byte[] watermark = new byte[2 * 1 * 4];
    Arrays.fill(watermark, (byte) 1);
    ZELKCoreRoomParams room = new ZELKCoreRoomParams();
    room.roleType = 21;
    String aem = "GetAudioEffectManager()";
    String mpm = "GetMediaPlayerManager()";
    List<Row> r = new ArrayList<>();
    r.add(new Row("nativeSetCallback", () -> ZELKCoreService.nativeSetCallback(new JournalListener()),
        NONZERO, NONZERO, "SetCallback(PTR)"));
    r.add(new Row("nativeSetDeviceMetricsProvider",
        () -> ZELKCoreService.nativeSetDeviceMetricsProvider(Beans.metrics(new String[] {"wifi"})),
        NONZERO, 0L, "SetDeviceMetricsProvider(PTR)"));
    r.add(new Row("nativeRequestVT",
        () -> ZELKCoreService.nativeRequestVT(Beans.vtParams(), Beans.vtListener(JOURNAL, "vt")),
        NONZERO, 0L, "RequestVT({\"a\",\"r\",\"u\",\"s\"}, PTR)"));
    r.add(new Row("nativeUnInitialize", v(ZELKCoreService::nativeUnInitialize), null, null, "UnInitialize()"));
    r.add(new Row("nativeCallExperimentalAPI", v(() -> ZELKCoreService.nativeCallExperimentalAPI("{}")),
        null, null, "CallExperimentalAPI(\"{}\")"));
    r.add(new Row("nativeSetLogLevel", v(() -> ZELKCoreService.nativeSetLogLevel(3)), null, null, "SetLogLevel(3)"));
    r.add(new Row("nativeSetLogCallback",
        () -> ZELKCoreService.nativeSetLogCallback(Beans.logCallback(JOURNAL, new boolean[] {true})),
        NONZERO, 0L, "SetLogCallback(PTR)"));
    r.add(new Row("nativeSetAudioFrameCallback",
        () -> ZELKCoreService.nativeSetAudioFrameCallback(Beans.audioFrameCallback(JOURNAL)),
        NONZERO, 0L, "SetAudioFrameCallback(PTR)"));
    r.add(new Row("nativeCreateDataChannel", ZELKCoreService::nativeCreateDataChannel, 7, -1, "CreateDataChannel()"));
    r.add(new Row("nativeDestroyDataChannel", v(ZELKCoreService::nativeDestroyDataChannel), null, null, "DestroyDataChannel()"));
    r.add(new Row("nativeSendDataByDC", () -> ZELKCoreService.nativeSendDataByDC("d\u00e9"), 7, -1,
        "SendDataByDC(\"d\\xC3\\xA9\", 3)"));
    r.add(new Row("nativeSendLogReport", () -> ZELKCoreService.nativeSendLogReport("log", 2, 4), 0, -1,
        "SendLogReport(\"log\", 3, 2, 4, 1)"));
    r.add(new Row("nativeSdkErrorReport", () -> ZELKCoreService.nativeSdkErrorReport(9, "m", "ex"), 0, -1,
        "SdkErrorReport(9, \"m\", 1, \"ex\", 2)"));
    r.add(new Row("nativeEnterRoom (null texts)", v(() -> ZELKCoreService.nativeEnterRoom(room)), null, null,
        "EnterRoom({\"\",\"\",\"\",21,\"\",\"\"})"));
    r.add(new Row("nativeExitRoom", v(ZELKCoreService::nativeExitRoom), null, null, "ExitRoom()"));
    r.add(new Row("nativeSwitchRole", () -> ZELKCoreService.nativeSwitchRole(21), 7, -1, "SwitchRole(21)"));
    r.add(new Row("nativeSetDefaultStreamRecvMode", v(() -> ZELKCoreService.nativeSetDefaultStreamRecvMode(true, false)),
        null, null, "SetDefaultStreamRecvMode(true, false)"));
    r.add(new Row("nativeSendCustomCmdMsg",
        () -> ZELKCoreService.nativeSendCustomCmdMsg(5, "abcdef".getBytes(), 3, true, false), true, false,
        "SendCustomCmdMsg(5, \"abc\"+NUL, 3, true, false)"));
    r.add(new Row("nativeSendCustomCmdMsg (length past the array)",
        () -> ZELKCoreService.nativeSendCustomCmdMsg(5, "ab".getBytes(), 4, false, true), true, false,
        "SendCustomCmdMsg(5, \"ab\\x00\\x00\"+NUL, 4, false, true)"));
    r.add(new Row("nativeSendCustomCmdMsg (null array)",
        () -> ZELKCoreService.nativeSendCustomCmdMsg(5, null, 0, false, false), true, false,
        "SendCustomCmdMsg(5, \"\"+NUL, 0, false, false)"));
    r.add(new Row("nativeSendCustomCmdMsg (negative length)",
        () -> ZELKCoreService.nativeSendCustomCmdMsg(5, "ab".getBytes(), -1, false, false), false, false));
    r.add(new Row("nativeSendSEIMsg", () -> ZELKCoreService.nativeSendSEIMsg("abcdef".getBytes(), 4, 2), true, false,
        "SendSEIMsg(\"abcd\"+NUL, 4, 2)"));
    r.add(new Row("nativeSendSEIMsg (negative length)",
        () -> ZELKCoreService.nativeSendSEIMsg("abc".getBytes(), Integer.MIN_VALUE, 2), false, false));
    r.add(new Row("nativeStartLocalPreview", () -> ZELKCoreService.nativeStartLocalPreview(Beans.SOURCE, Beans.SINK),
        7, -1, "StartLocalPreview(0x6b6b0, 0x5a5a0)"));
    r.add(new Row("nativeUpdateVideoSource", () -> ZELKCoreService.nativeUpdateVideoSource(0, Beans.SOURCE), 7, -1,
        "UpdateVideoSource(0, 0x6b6b0)"));
    r.add(new Row("nativeUpdateVideoSource (no source)", () -> ZELKCoreService.nativeUpdateVideoSource(0, 0), -1, -1));
    r.add(new Row("nativeStopLocalPreview", v(ZELKCoreService::nativeStopLocalPreview), null, null, "StopLocalPreview()"));
    r.add(new Row("nativeMuteLocalVideo", v(() -> ZELKCoreService.nativeMuteLocalVideo(2, true)), null, null,
        "MuteLocalVideo(2, true)"));
    r.add(new Row("nativeSetVideoMuteImage",
        v(() -> ZELKCoreService.nativeSetVideoMuteImage(new byte[] {1, 2, 3, 4}, 1, 1, 10)), null, null,
        "SetVideoMuteImage({\"\\x01\\x02\\x03\\x04\",4,1,1}, 10)"));
    r.add(new Row("nativeStartRemoteView", () -> ZELKCoreService.nativeStartRemoteView("u1", 0, Beans.SINK), 7, -1,
        "StartRemoteView(\"u1\", 0, 0x5a5a0)"));
    r.add(new Row("nativeStopRemoteView", () -> ZELKCoreService.nativeStopRemoteView("u1", 2), 0, -1,
        "StopRemoteView(\"u1\", 2)"));
    r.add(new Row("nativeStopAllRemoteView", v(ZELKCoreService::nativeStopAllRemoteView), null, null, "StopAllRemoteView()"));
    r.add(new Row("nativeMuteRemoteVideoStream", () -> ZELKCoreService.nativeMuteRemoteVideoStream("u1", 0, true), 7, -1,
        "MuteRemoteVideoStream(\"u1\", 0, true)"));
    r.add(new Row("nativeMuteAllRemoteVideoStreams", () -> ZELKCoreService.nativeMuteAllRemoteVideoStreams(true), 7, -1,
        "MuteAllRemoteVideoStreams(true)"));
    r.add(new Row("nativeSetVideoEncoderParam", v(() -> ZELKCoreService.nativeSetVideoEncoderParam(Beans.encParam())),
        null, null, "SetVideoEncoderParam(" + ENC + ")"));
    r.add(new Row("nativeSetSubStreamEncoderParam", v(() -> ZELKCoreService.nativeSetSubStreamEncoderParam(Beans.encParam())),
        null, null, "SetSubStreamEncoderParam(" + ENC + ")"));
    r.add(new Row("nativeSetNetworkQosParam", v(() -> ZELKCoreService.nativeSetNetworkQosParam(Beans.qos())), null, null,
        "SetNetworkQosParam({1,2})"));
    r.add(new Row("nativeSetVideoEncoderRotation", v(() -> ZELKCoreService.nativeSetVideoEncoderRotation(Beans.rotation(3))),
        null, null, "SetVideoEncoderRotation(3)"));
    r.add(new Row("nativeSetVideoEncoderMirror", v(() -> ZELKCoreService.nativeSetVideoEncoderMirror(true)), null, null,
        "SetVideoEncoderMirror(true)"));
    r.add(new Row("nativeEnableSmallVideoStream", v(() -> ZELKCoreService.nativeEnableSmallVideoStream(true, Beans.encParam())),
        null, null, "EnableSmallVideoStream(true, " + ENC + ")"));
    r.add(new Row("nativeSetRemoteVideoStreamType", v(() -> ZELKCoreService.nativeSetRemoteVideoStreamType("u1", 1)),
        null, null, "SetRemoteVideoStreamType(\"u1\", 1)"));
    r.add(new Row("nativeSetVideoFallbackEnable", v(() -> ZELKCoreService.nativeSetVideoFallbackEnable(true)), null, null,
        "SetVideoFallbackEnable(true)"));
    r.add(new Row("nativeSetVideoSvcEnable", v(() -> ZELKCoreService.nativeSetVideoSvcEnable(true, 0)), null, null,
        "SetVideoSvcEnable(true, 0)"));
    r.add(new Row("nativeSetWaterMark",
        v(() -> ZELKCoreService.nativeSetWaterMark(0, watermark, 1, 2, 1, true, 0.5f, 0.25f, 0.125f)), null, null,
        "SetWaterMark(0, image[8]sum=8, 1, 2, 1, true, 0.5, 0.25, 0.125)"));
    r.add(new Row("nativeSetWaterMark (null image)",
        v(() -> ZELKCoreService.nativeSetWaterMark(0, null, 1, 2, 1, false, 0f, 0f, 0f)), null, null,
        "SetWaterMark(0, null, 1, 2, 1, false, 0, 0, 0)"));
    r.add(new Row("nativeSetWaterMark (array shorter than w*h*4)",
        v(() -> ZELKCoreService.nativeSetWaterMark(0, new byte[7], 1, 2, 1, true, 0f, 0f, 0f)), null, null));
    r.add(new Row("nativeSetWaterMark (w*h*4 past 32 bits)",
        v(() -> ZELKCoreService.nativeSetWaterMark(0, new byte[16], 1, 65536, 16384, true, 0f, 0f, 0f)), null, null));
    r.add(new Row("nativeStartLocalAudio", v(() -> ZELKCoreService.nativeStartLocalAudio(2)), null, null, "StartLocalAudio(2)"));
    r.add(new Row("nativeStopLocalAudio", v(ZELKCoreService::nativeStopLocalAudio), null, null, "StopLocalAudio()"));
    r.add(new Row("nativeMuteLocalAudio", v(() -> ZELKCoreService.nativeMuteLocalAudio(true)), null, null, "MuteLocalAudio(true)"));
    r.add(new Row("nativeMuteRemoteAudio", v(() -> ZELKCoreService.nativeMuteRemoteAudio("u1", false)), null, null,
        "MuteRemoteAudio(\"u1\", false)"));
    r.add(new Row("nativeMuteAllRemoteAudio", v(() -> ZELKCoreService.nativeMuteAllRemoteAudio(true)), null, null,
        "MuteAllRemoteAudio(true)"));
    r.add(new Row("nativeSetRemoteAudioVolume", v(() -> ZELKCoreService.nativeSetRemoteAudioVolume("u1", 80)), null, null,
        "SetRemoteAudioVolume(\"u1\", 80)"));
    r.add(new Row("nativeSetAudioCaptureVolume", v(() -> ZELKCoreService.nativeSetAudioCaptureVolume(90)), null, null,
        "SetAudioCaptureVolume(90)"));
    r.add(new Row("nativeGetAudioCaptureVolume", ZELKCoreService::nativeGetAudioCaptureVolume, 7, -1, "GetAudioCaptureVolume()"));
    r.add(new Row("nativeSetAudioPlayoutVolume", v(() -> ZELKCoreService.nativeSetAudioPlayoutVolume(70)), null, null,
        "SetAudioPlayoutVolume(70)"));
    r.add(new Row("nativeGetAudioPlayoutVolume", ZELKCoreService::nativeGetAudioPlayoutVolume, 7, -1, "GetAudioPlayoutVolume()"));
    r.add(new Row("nativeEnableAudioVolumeEvaluation", v(() -> ZELKCoreService.nativeEnableAudioVolumeEvaluation(300, true)),
        null, null, "EnableAudioVolumeEvaluation(300, true)"));
    r.add(new Row("nativeEnableVoiceEarMonitor", v(() -> ZELKCoreService.nativeEnableVoiceEarMonitor(true)), null, null,
        "EnableVoiceEarMonitor(true)"));
    r.add(new Row("nativeSetVoiceEarMonitorVolume", v(() -> ZELKCoreService.nativeSetVoiceEarMonitorVolume(50)), null, null,
        "SetVoiceEarMonitorVolume(50)"));
    r.add(new Row("nativeEnableFakeAudioSourcePlay", v(() -> ZELKCoreService.nativeEnableFakeAudioSourcePlay(true)), null, null,
        "EnableFakeAudioSourcePlay(true)"));
    r.add(new Row("nativeStartScreenCapture",
        v(() -> ZELKCoreService.nativeStartScreenCapture(2, Beans.encParam(), Beans.SOURCE, Beans.SINK)), null, null,
        "StartScreenCapture(2, " + ENC + ", 0x6b6b0, 0x5a5a0)"));
    r.add(new Row("nativeStopScreenCapture", v(ZELKCoreService::nativeStopScreenCapture), null, null, "StopScreenCapture()"));
    // A null bean is the engine's null: the stream's last values (the sub stream's for a shared
    // screen), never a crashed VM.
    r.add(new Row("nativeSetVideoEncoderParam (null)", v(() -> ZELKCoreService.nativeSetVideoEncoderParam(null)),
        null, null, "SetVideoEncoderParam(null)"));
    r.add(new Row("nativeSetSubStreamEncoderParam (null)", v(() -> ZELKCoreService.nativeSetSubStreamEncoderParam(null)),
        null, null, "SetSubStreamEncoderParam(null)"));
    r.add(new Row("nativeEnableSmallVideoStream (null)", v(() -> ZELKCoreService.nativeEnableSmallVideoStream(true, null)),
        null, null, "EnableSmallVideoStream(true, null)"));
    r.add(new Row("nativeStartScreenCapture (null)",
        v(() -> ZELKCoreService.nativeStartScreenCapture(2, null, Beans.SOURCE, Beans.SINK)), null, null,
        "StartScreenCapture(2, null, 0x6b6b0, 0x5a5a0)"));
    r.add(new Row("nativePauseScreenCapture", v(ZELKCoreService::nativePauseScreenCapture), null, null, "PauseScreenCapture()"));
    r.add(new Row("nativeResumeScreenCapture", v(ZELKCoreService::nativeResumeScreenCapture), null, null, "ResumeScreenCapture()"));
    r.add(new Row("nativeSetVoiceCaptureVolume", v(() -> ZELKCoreService.nativeSetVoiceCaptureVolume(5)), null, null));
    r.add(new Row("nativeSetVoicePitch", v(() -> ZELKCoreService.nativeSetVoicePitch(1.0)), null, null));
    r.add(new Row("nativeSetMusicObserver",
        () -> ZELKCoreService.nativeSetMusicObserver(3, Beans.musicObserver(JOURNAL, "m")), NONZERO, 0L,
        aem, "AEM.SetMusicObserver(3, PTR)"));
    r.add(new Row("nativeSetMusicObserver (null clears)", () -> ZELKCoreService.nativeSetMusicObserver(3, null), 0L, 0L,
        aem, "AEM.SetMusicObserver(3, null)"));
    r.add(new Row("nativeStartPlayMusic", v(() -> ZELKCoreService.nativeStartPlayMusic(Beans.music())), null, null,
        aem, "AEM.StartPlayMusic({3,\"/m.wav\",2,true,false,100,200})"));
    r.add(new Row("nativeStopPlayMusic", v(() -> ZELKCoreService.nativeStopPlayMusic(3)), null, null, aem, "AEM.StopPlayMusic(3)"));
    r.add(new Row("nativePausePlayMusic", v(() -> ZELKCoreService.nativePausePlayMusic(3)), null, null, aem, "AEM.PausePlayMusic(3)"));
    r.add(new Row("nativeResumePlayMusic", v(() -> ZELKCoreService.nativeResumePlayMusic(3)), null, null, aem, "AEM.ResumePlayMusic(3)"));
    r.add(new Row("nativeSetAllMusicVolume", v(() -> ZELKCoreService.nativeSetAllMusicVolume(60)), null, null,
        aem, "AEM.SetAllMusicVolume(60)"));
    r.add(new Row("nativeSetMusicPublishVolume", v(() -> ZELKCoreService.nativeSetMusicPublishVolume(3, 40)), null, null,
        aem, "AEM.SetMusicPublishVolume(3, 40)"));
    r.add(new Row("nativeSetMusicPlayoutVolume", v(() -> ZELKCoreService.nativeSetMusicPlayoutVolume(3, 30)), null, null,
        aem, "AEM.SetMusicPlayoutVolume(3, 30)"));
    r.add(new Row("nativeGetMusicCurrentPosInMS", () -> ZELKCoreService.nativeGetMusicCurrentPosInMS(3), 7007L, 0L,
        aem, "AEM.GetMusicCurrentPosInMS(3)"));
    r.add(new Row("nativeGetMusicDurationInMS", () -> ZELKCoreService.nativeGetMusicDurationInMS("/m.wav"), 7007L, 0L,
        aem, "AEM.GetMusicDurationInMS(\"/m.wav\")"));
    r.add(new Row("nativeSeekMusicToPosInTime", v(() -> ZELKCoreService.nativeSeekMusicToPosInTime(3, 500)), null, null,
        aem, "AEM.SeekMusicToPosInTime(3, 500)"));
    r.add(new Row("nativeSetMusicPitch", v(() -> ZELKCoreService.nativeSetMusicPitch(3, 1.5f)), null, null,
        aem, "AEM.SetMusicPitch(3, 1.5)"));
    r.add(new Row("nativeSetMusicSpeedRate", v(() -> ZELKCoreService.nativeSetMusicSpeedRate(3, 0.5f)), null, null,
        aem, "AEM.SetMusicSpeedRate(3, 0.5)"));
    r.add(new Row("nativeSetMusicScratchSpeedRate", v(() -> ZELKCoreService.nativeSetMusicScratchSpeedRate(3, 2f)), null, null,
        aem, "AEM.SetMusicScratchSpeedRate(3, 2)"));
    r.add(new Row("nativeEnableCustomVideoCapture",
        v(() -> ZELKCoreService.nativeEnableCustomVideoCapture(0, true, Beans.SOURCE)), null, null,
        "EnableCustomVideoCapture(0, true, 0x6b6b0)"));
    r.add(new Row("nativeSendCustomVideoData",
        v(() -> ZELKCoreService.nativeSendCustomVideoData(0, Beans.videoFrame(4, 1, "abcd".getBytes()))), null, null,
        "SendCustomVideoData(0, {3,1,\"abcd\",4,2,1,99,1})"));
    r.add(new Row("nativeSendCustomVideoData (declared past the array)",
        v(() -> ZELKCoreService.nativeSendCustomVideoData(0, Beans.videoFrame(1000, 0, "abcd".getBytes()))), null, null,
        "SendCustomVideoData(0, {3,0,\"abcd\",4,2,1,99,1})"));
    r.add(new Row("nativeSendCustomVideoData (declared below the array)",
        v(() -> ZELKCoreService.nativeSendCustomVideoData(0, Beans.videoFrame(2, 0, "abcd".getBytes()))), null, null,
        "SendCustomVideoData(0, {3,0,\"ab\",2,2,1,99,1})"));
    r.add(new Row("nativeSendCustomVideoData (null array)",
        v(() -> ZELKCoreService.nativeSendCustomVideoData(0, Beans.videoFrame(8, 0, null))), null, null,
        "SendCustomVideoData(0, {3,0,null,0,2,1,99,1})"));
    r.add(new Row("nativeSendCustomVideoData (negative declared)",
        v(() -> ZELKCoreService.nativeSendCustomVideoData(0, Beans.videoFrame(-5, 0, "abcd".getBytes()))), null, null,
        "SendCustomVideoData(0, {3,0,\"\",0,2,1,99,1})"));
    r.add(new Row("nativeSendCustomVideoData (texture type, no data)",
        v(() -> ZELKCoreService.nativeSendCustomVideoData(0, Beans.videoFrame(0, 1, null))), null, null));
    // The media players.
    r.add(new Row("nativeSetMediaPlayerObserver",
        () -> ZELKCoreMediaPlayer.nativeSetMediaPlayerObserver(new JournalPlayerObserver(JOURNAL)), NONZERO, 0L,
        mpm, "MPM.SetObserver(PTR)"));
    r.add(new Row("nativeSetMediaPlayerObserver (null)", () -> ZELKCoreMediaPlayer.nativeSetMediaPlayerObserver(null), 0L, 0L,
        mpm, "MPM.SetObserver(null)"));
    r.add(new Row("nativeSetMediaPlayerView", () -> ZELKCoreMediaPlayer.nativeSetMediaPlayerView(1, Beans.SINK), 7, -1,
        mpm, "MPM.SetVideoView(1, 0x5a5a0)"));
    r.add(new Row("nativeOpen", () -> ZELKCoreMediaPlayer.nativeOpen(playerSource()), 7, -1,
        mpm, "MPM.Open({1,\"/v.mp4\",-1,true,250,false,640,360,15,800})"));
    r.add(new Row("nativePlay", () -> ZELKCoreMediaPlayer.nativePlay(1), 7, -1, mpm, "MPM.Play(1)"));
    r.add(new Row("nativeStop", () -> ZELKCoreMediaPlayer.nativeStop(1), 7, -1, mpm, "MPM.Stop(1)"));
    r.add(new Row("nativeSeek", () -> ZELKCoreMediaPlayer.nativeSeek(1, 1L << 33), 7, -1, mpm, "MPM.Seek(1, 8589934592)"));
    r.add(new Row("nativePause", () -> ZELKCoreMediaPlayer.nativePause(1), 7, -1, mpm, "MPM.Pause(1)"));
    r.add(new Row("nativeResume", () -> ZELKCoreMediaPlayer.nativeResume(1), 7, -1, mpm, "MPM.Resume(1)"));
    r.add(new Row("nativeMuteAudio", () -> ZELKCoreMediaPlayer.nativeMuteAudio(1, true), 7, -1, mpm, "MPM.MuteAudio(1, true)"));
    r.add(new Row("nativeSetAllAudioVolume", () -> ZELKCoreMediaPlayer.nativeSetAllAudioVolume(1, 50), 7, -1,
        mpm, "MPM.SetAllAudioVolume(1, 50)"));
    r.add(new Row("nativeSetAudioPublishVolume", () -> ZELKCoreMediaPlayer.nativeSetAudioPublishVolume(1, 40), 7, -1,
        mpm, "MPM.SetAudioPublishVolume(1, 40)"));
    r.add(new Row("nativeSetAudioPlayoutVolume", () -> ZELKCoreMediaPlayer.nativeSetAudioPlayoutVolume(1, 30), 7, -1,
        mpm, "MPM.SetAudioPlayoutVolume(1, 30)"));
    r.add(new Row("nativeSetAudioPitch", () -> ZELKCoreMediaPlayer.nativeSetAudioPitch(1, 1.25f), 7, -1,
        mpm, "MPM.SetAudioPitch(1, 1.25)"));
    r.add(new Row("nativeSetPlaybackSpeed", () -> ZELKCoreMediaPlayer.nativeSetPlaybackSpeed(1, 2f), 7, -1,
        mpm, "MPM.SetPlaybackSpeed(1, 2)"));
    r.add(new Row("nativeGetCurrentPlayPosInMS", () -> ZELKCoreMediaPlayer.nativeGetCurrentPlayPosInMS(1), 7007L, -1L,
        mpm, "MPM.GetCurrentPlayPosInMS(1)"));
    r.add(new Row("nativeGetDurationInMS", () -> ZELKCoreMediaPlayer.nativeGetDurationInMS(1), 7007L, -1L,
        mpm, "MPM.GetDurationInMS(1)"));
    // The media option's two.
    r.add(new Row("nativeFreeCoreThreadsOwner (0)", v(() -> ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(0)), null, null));
    r.add(new Row("nativeCreateVideoSource (no owner)", () -> ZELKCoreMediaOption.nativeCreateVideoSource(false, 0), 0L, 0L));
    return r;
  }

  final RecordingEngine engine = new RecordingEngine(true);

  @After
  public void tearDown() {
    RecordingEngine.uninstall();
  }

  @Test
  public void eachNativeWithTheEngine() throws Exception {
    engine.install();
    for (Row row : rows()) {
      engine.takeCalls();
      Object result = row.call.call();
      check(row.name + " result", row.withEngine, result);
      String[] calls = engine.takeCalls();
      assertArrayEquals(row.name + " calls: " + Arrays.toString(calls), row.calls, normalise(calls));
    }
  }

  @Test
  public void eachNativeWithoutAnEngine() throws Exception {
    RecordingEngine.uninstall();
    for (Row row : rows()) {
      engine.takeCalls();
      Object result = row.call.call();
      check(row.name + " result without engine", row.withoutEngine, result);
      assertEquals(row.name + " reached an engine", 0, engine.takeCalls().length);
    }
  }

  @Test
  public void managerNativesWithoutManagers() throws Exception {
    RecordingEngine bare = new RecordingEngine(false).install();
    assertEquals(-1, ZELKCoreMediaPlayer.nativePlay(1));
    assertEquals(-1L, ZELKCoreMediaPlayer.nativeGetDurationInMS(1));
    assertEquals(0L, ZELKCoreService.nativeGetMusicCurrentPosInMS(3));
    assertEquals(0L, ZELKCoreService.nativeSetMusicObserver(3, Beans.musicObserver(JOURNAL, "m")));
    assertArrayEquals(new String[] {"GetMediaPlayerManager()", "GetMediaPlayerManager()",
        "GetAudioEffectManager()", "GetAudioEffectManager()"}, bare.takeCalls());
  }
}
