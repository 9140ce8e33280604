package org.zelk.webrtc.sdk;

import com.zemtor.BuiltinAudioCodecs;
import com.zemtor.BuiltinVideoDecoderFactory;
import com.zemtor.BuiltinVideoEncoderFactory;
import com.zemtor.VideoFrame;
import com.zemtor.VideoSink;
import com.zemtor.VideoSource;
import com.zemtor.audio.VirtualAudioDeviceModule;
import java.util.concurrent.atomic.AtomicInteger;
import org.zelk.webrtc.sdk.bean.ZELKCoreAudioFrame;
import org.zelk.webrtc.sdk.bean.ZELKCoreAudioFrameCallback;
import org.zelk.webrtc.sdk.bean.ZELKCoreStatistics;

/**
 * One engine of the two-engine test, one per process: enters the room of the local service,
 * sends pictures and a tone, and prints what reached Java, one "name value" per line. Args:
 * VT URL, backup URL, CA file, own user id, the other user id.
 */
public final class TwoEngineMain {
  static final AtomicInteger remoteFrames = new AtomicInteger();
  static final AtomicInteger audioFrames = new AtomicInteger();
  // The last remote picture's size, width << 16 | height.
  static final AtomicInteger remoteSize = new AtomicInteger();
  static final AtomicInteger statistics = new AtomicInteger();

  static final class Listener extends JournalListener {
    @Override public void onStatistics(ZELKCoreStatistics s) {
      statistics.incrementAndGet();
    }
    @Override public void onUserVoiceVolume(org.zelk.webrtc.sdk.bean.ZELKCoreVolumeInfo[] v, int count, int total) {}
    @Override public void onNetworkQuality(org.zelk.webrtc.sdk.bean.ZELKCoreCollectionQuality[] q) {}
  }

  static boolean waitFor(Listener listener, StringBuilder seen, String prefix, int ms) throws Exception {
    // One look at least: a wait of 0 ms is a check of what came so far.
    long end = System.currentTimeMillis() + ms;
    do {
      for (String e : listener.journal.take()) seen.append(e).append('\n');
      if (seen.indexOf(prefix) >= 0) return true;
      Thread.sleep(20);
    } while (System.currentTimeMillis() < end);
    return false;
  }

  /** A 48 kHz mono tone of `ms` milliseconds as a WAV file. */
  static java.io.File writeTone(int ms) throws Exception {
    int samples = 48 * ms;
    java.nio.ByteBuffer b = java.nio.ByteBuffer.allocate(44 + samples * 2).order(java.nio.ByteOrder.LITTLE_ENDIAN);
    b.put("RIFF".getBytes()).putInt(36 + samples * 2).put("WAVEfmt ".getBytes()).putInt(16)
        .putShort((short) 1).putShort((short) 1).putInt(48000).putInt(96000).putShort((short) 2)
        .putShort((short) 16).put("data".getBytes()).putInt(samples * 2);
    for (int i = 0; i < samples; i++) b.putShort((short) (8000 * Math.sin(2 * Math.PI * 440 * i / 48000.0)));
    java.io.File f = java.io.File.createTempFile("music", ".wav");
    java.nio.file.Files.write(f.toPath(), b.array());
    return f;
  }

  public static void main(String[] args) throws Exception {
    String vt = args[0], backup = args[1], ca = args[2], me = args[3], other = args[4];
    RoomTestNatives.nativeTrustCa(ca);
    long engine = ZELKCoreService.createInstance();
    ZELKCoreService.nativeCallExperimentalAPI("{\"zelk.global.config\":{\"api_url\":\"" + vt
        + "\",\"api_url_backup\":\"" + backup + "\",\"sdk_domain\":\"https://127.0.0.1:9/zelksdkreport\"}}");
    if (System.getenv("ZELK_ENGINE_LOG") != null) {
      // The engine's lines through the log callback, for looking into a failure.
      ZELKCoreService.nativeSetLogCallback(new ZELKCoreLogCallback() {
        @Override public boolean isVerboseLogEnabled() { return true; }
        @Override public void onLog(String message, Integer severity, String tag) {
          System.out.println("log " + severity + " " + message);
        }
      });
      ZELKCoreService.nativeSetLogLevel(1);
    }
    Listener listener = new Listener();
    ZELKCoreService.nativeSetCallback(listener);
    ZELKCoreMediaOption option = new ZELKCoreMediaOption();
    option.audioDeviceModulePointer = VirtualAudioDeviceModule.nativeCreateTone(48000, 1, 440, 8000, null);
    option.audioEncoderFactoryPointer = BuiltinAudioCodecs.nativeCreateEncoderFactory();
    option.audioDecoderFactoryPointer = BuiltinAudioCodecs.nativeCreateDecoderFactory();
    option.videoEncoderFactory = new BuiltinVideoEncoderFactory();
    option.videoDecoderFactory = new BuiltinVideoDecoderFactory();
    System.out.println("initialize " + ZELKCoreService.nativeInitialize(Beans.globalConfig(), option));
    RoomTestNatives.nativeLoopbackIce(engine);
    ZELKCoreService.nativeSetAudioFrameCallback(new ZELKCoreAudioFrameCallback() {
      @Override public void onCapturedRawAudioFrame(ZELKCoreAudioFrame f) { audioFrames.incrementAndGet(); }
      @Override public void onLocalProcessedAudioFrame(ZELKCoreAudioFrame f) { audioFrames.incrementAndGet(); }
      @Override public void onPlayAudioFrame(ZELKCoreAudioFrame f, String user) { audioFrames.incrementAndGet(); }
      @Override public void onMixedPlayAudioFrame(ZELKCoreAudioFrame f) { audioFrames.incrementAndGet(); }
      @Override public void onCustomAudioRenderingFrame(ZELKCoreAudioFrame f) { audioFrames.incrementAndGet(); }
    });
    StringBuilder seen = new StringBuilder();
    Beans.Journal vtJournal = new Beans.Journal();
    org.zelk.webrtc.sdk.bean.ZELKCoreVTParams ids = new org.zelk.webrtc.sdk.bean.ZELKCoreVTParams();
    ids.appId = "app1";
    ids.roomId = "room";
    ids.userId = me;
    ids.userSig = "sig";
    ZELKCoreService.nativeRequestVT(ids, Beans.vtListener(vtJournal, "vt"));
    String vtResult = "";
    for (int i = 0; i < 500 && vtResult.isEmpty(); i++) {
      for (String e : vtJournal.take()) vtResult = e;
      Thread.sleep(20);
    }
    System.out.println("vt " + (vtResult.startsWith("vt NEW") ? "new" : vtResult));
    ZELKCoreService.nativeSetDefaultStreamRecvMode(true, true);
    org.zelk.webrtc.sdk.bean.ZELKCoreVideoEncParam enc = new org.zelk.webrtc.sdk.bean.ZELKCoreVideoEncParam();
    enc.videoWidth = 320;
    enc.videoHeight = 180;
    enc.videoFps = 15;
    enc.videoBitrate = 300;
    ZELKCoreService.nativeSetVideoEncoderParam(enc);
    long source = ZELKCoreMediaOption.nativeCreateVideoSource(false, option.getCoreThreadsOwnerPointer());
    long localSink = ZELKCoreService.nativeCreateVideoSink(frame -> {});
    System.out.println("preview " + ZELKCoreService.nativeStartLocalPreview(source, localSink));
    ZELKCoreService.nativeStartLocalAudio(2);
    ZELKCoreRoomParams room = new ZELKCoreRoomParams();
    room.appId = "app1";
    room.roomId = "room";
    room.userId = me;
    ZELKCoreService.nativeEnterRoom(room);
    System.out.println("entered " + waitFor(listener, seen, "onEnterRoom ", 15000));
    System.out.println("remote_user " + waitFor(listener, seen, "onRemoteUserEnterRoom " + other, 15000));
    ZELKCoreService.nativeMuteLocalVideo(0, false);
    ZELKCoreService.nativeMuteLocalAudio(false);
    long remoteSink = ZELKCoreService.nativeCreateVideoSink(new VideoSink() {
      @Override public void onFrame(VideoFrame f) {
        remoteSize.set(f.width << 16 | f.height);
        if (f.width == 320 && f.height == 180) remoteFrames.incrementAndGet();
      }
    });
    boolean viewing = false;
    // Pictures go out until the preview stops, also after this side saw enough: the other side
    // may still be waiting for its frames.
    java.util.concurrent.atomic.AtomicBoolean sending = new java.util.concurrent.atomic.AtomicBoolean(true);
    Thread pusher = new Thread(() -> {
      byte[] picture = new byte[320 * 180 * 3 / 2];
      for (int i = 0; sending.get() && i < 3000; i++) {
        java.util.Arrays.fill(picture, 0, 320 * 180, (byte) (i * 7));
        VideoSource.nativePushI420(source, picture, 320, 180, 0, System.nanoTime());
        try {
          Thread.sleep(33);
        } catch (InterruptedException e) {
          return;
        }
      }
    });
    pusher.start();
    long end = System.currentTimeMillis() + 10000;
    while (System.currentTimeMillis() < end && (remoteFrames.get() < 5 || audioFrames.get() < 1
        || statistics.get() < 1 || !waitFor(listener, seen, "onFirstAudioFrame " + other, 0))) {
      if (!viewing && waitFor(listener, seen, "onUserVideoAvailable " + other + " true", 0)) {
        ZELKCoreService.nativeStartRemoteView(other, 0, remoteSink);
        viewing = true;
      }
      Thread.sleep(33);
    }
    System.out.println("remote_frames " + (remoteFrames.get() >= 5));
    System.out.println("remote_size " + (remoteSize.get() >> 16) + "x" + (remoteSize.get() & 0xffff));
    System.out.println("audio_frames " + (audioFrames.get() > 0));
    // The other's tone decoded here; the engine raises no played-frame callback yet.
    System.out.println("remote_audio " + waitFor(listener, seen, "onFirstAudioFrame " + other, 0));
    System.out.println("statistics " + (statistics.get() > 0));
    // Music through the engine's audio effects, its events into the Java observer.
    Beans.Journal music = new Beans.Journal();
    java.io.File wav = writeTone(600);
    ZELKCoreService.nativeSetMusicObserver(1, Beans.musicObserver(music, "m"));
    org.zelk.webrtc.sdk.bean.ZELKCoreAudioMusicParam param = new org.zelk.webrtc.sdk.bean.ZELKCoreAudioMusicParam();
    param.musicId = 1;
    param.musicSourcePath = wav.getPath();
    ZELKCoreService.nativeStartPlayMusic(param);
    StringBuilder musicSeen = new StringBuilder();
    long musicEnd = System.currentTimeMillis() + 10000;
    while (System.currentTimeMillis() < musicEnd && musicSeen.indexOf("m complete 1") < 0) {
      for (String e : music.take()) musicSeen.append(e).append('\n');
      Thread.sleep(20);
    }
    System.out.println("music_start " + (musicSeen.indexOf("m start 1 0") >= 0));
    System.out.println("music_complete " + (musicSeen.indexOf("m complete 1") >= 0));
    wav.delete();
    ZELKCoreService.nativeStopAllRemoteView();
    sending.set(false);
    pusher.join();
    ZELKCoreService.nativeStopLocalPreview();
    ZELKCoreService.nativeExitRoom();
    System.out.println("exited " + waitFor(listener, seen, "onExitRoom ", 10000));
    ZELKCoreService.nativeUnInitialize();
    ZELKCoreService.destroyInstance();
    VideoSource.nativeReleaseSource(source);
    ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(option.getCoreThreadsOwnerPointer());
    System.out.println("events:\n" + seen);
    System.out.println("done");
  }
}
