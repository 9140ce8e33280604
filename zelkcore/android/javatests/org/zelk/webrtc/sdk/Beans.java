package org.zelk.webrtc.sdk;

import com.zemtor.VideoFrame;
import com.zemtor.VideoSink;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import org.zelk.webrtc.sdk.bean.ZELKCoreAudioFrame;
import org.zelk.webrtc.sdk.bean.ZELKCoreAudioFrameCallback;
import org.zelk.webrtc.sdk.bean.ZELKCoreAudioMusicParam;
import org.zelk.webrtc.sdk.bean.ZELKCoreGlobalConfig;
import org.zelk.webrtc.sdk.bean.ZELKCoreMusicPlayObserver;
import org.zelk.webrtc.sdk.bean.ZELKCoreNetworkQosParam;
import org.zelk.webrtc.sdk.bean.ZELKCoreVTParams;
import org.zelk.webrtc.sdk.bean.ZELKCoreVTResultType;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoEncParam;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoFrame;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoRotation;

/** Beans and Java callbacks the tests hand the natives; callbacks record what they get. */
final class Beans {
  private Beans() {}

  static final long SOURCE = 0x6b6b0;
  static final long SINK = 0x5a5a0;

  /** Calls received, each with the receiving thread's name and daemon flag. */
  static final class Journal {
    private final List<String> entries = Collections.synchronizedList(new ArrayList<>());
    private final List<String> threads = Collections.synchronizedList(new ArrayList<>());

    void add(String entry) {
      entries.add(entry);
      Thread t = Thread.currentThread();
      threads.add(t.getName() + (t.isDaemon() ? "/daemon" : ""));
    }

    List<String> take() {
      synchronized (entries) {
        List<String> copy = new ArrayList<>(entries);
        entries.clear();
        return copy;
      }
    }

    List<String> takeThreads() {
      synchronized (threads) {
        List<String> copy = new ArrayList<>(threads);
        threads.clear();
        return copy;
      }
    }
  }

  static ZELKCoreVTParams vtParams() {
    ZELKCoreVTParams p = new ZELKCoreVTParams();
    p.appId = "a";
    p.roomId = "r";
    p.userId = "u";
    p.userSig = "s";
    return p;
  }

  static ZELKCoreGlobalConfig globalConfig() {
    ZELKCoreGlobalConfig c = new ZELKCoreGlobalConfig();
    c.hardCodecInfo = "hw";
    c.openglVersion = "gl";
    c.supportBuiltInAEC = true;
    c.supportBuiltInNS = false;
    c.supportBuiltInAGC = true;
    c.deviceInfo = "dev";
    c.version = "1.0";
    c.userAgent = "ua";
    return c;
  }

  static ZELKCoreVideoEncParam encParam() {
    ZELKCoreVideoEncParam p = new ZELKCoreVideoEncParam();
    p.codecType = 1;
    p.videoWidth = 640;
    p.videoHeight = 360;
    p.videoFps = 15;
    p.videoBitrate = 500;
    p.orientationMode = 2;
    return p;
  }

  static ZELKCoreNetworkQosParam qos() {
    ZELKCoreNetworkQosParam p = new ZELKCoreNetworkQosParam();
    p.qosPreferencefIndex = 1;
    p.streamTypeIndex = 2;
    return p;
  }

  static ZELKCoreVideoRotation rotation(int index) {
    ZELKCoreVideoRotation r = new ZELKCoreVideoRotation();
    r.rotationIndex = index;
    return r;
  }

  static ZELKCoreAudioMusicParam music() {
    ZELKCoreAudioMusicParam m = new ZELKCoreAudioMusicParam();
    m.musicId = 3;
    m.musicSourcePath = "/m.wav";
    m.loopCount = 2;
    m.publish = true;
    m.shortFile = false;
    m.startTimeInMs = 100;
    m.endTimeInMs = 200;
    return m;
  }

  static ZELKCoreVideoFrame videoFrame(long declared, int bufferType, byte[] data) {
    ZELKCoreVideoFrame f = new ZELKCoreVideoFrame();
    f.dataLength = declared;
    f.bufferType = bufferType;
    f.width = 2;
    f.height = 1;
    f.timestamp = 99;
    f.rotation = 1;
    f.pixelFormat = 3;
    f.data = data;
    return f;
  }

  static String text(String s) {
    return s == null ? "null" : s;
  }

  static String frame(ZELKCoreAudioFrame f) {
    StringBuilder b = new StringBuilder("[");
    for (byte x : f.data) b.append(b.length() > 1 ? "," : "").append(x);
    return b.append("]/").append(f.length).append('/').append(f.sampleRate).append('/')
        .append(f.channels).append('/').append(f.timestamp).toString();
  }

  static ZELKCoreAudioFrameCallback audioFrameCallback(Journal j) {
    return new ZELKCoreAudioFrameCallback() {
      @Override public void onCapturedRawAudioFrame(ZELKCoreAudioFrame f) { j.add("raw " + frame(f)); }
      @Override public void onLocalProcessedAudioFrame(ZELKCoreAudioFrame f) { j.add("processed " + frame(f)); }
      @Override public void onPlayAudioFrame(ZELKCoreAudioFrame f, String user) { j.add("play " + frame(f) + " " + user); }
      @Override public void onMixedPlayAudioFrame(ZELKCoreAudioFrame f) { j.add("mixed " + frame(f)); }
      @Override public void onCustomAudioRenderingFrame(ZELKCoreAudioFrame f) { j.add("custom " + frame(f)); }
    };
  }

  static ZELKCoreVTCallbackListener vtListener(Journal j, String name) {
    return (type, text, code, message) ->
        j.add(name + " " + type + " " + text(text) + " " + code + " " + text(message));
  }

  static ZELKCoreMusicPlayObserver musicObserver(Journal j, String name) {
    return new ZELKCoreMusicPlayObserver() {
      @Override public void onStart(int id, int error) { j.add(name + " start " + id + " " + error); }
      @Override public void onPlayProgress(int id, long pos, long dur) { j.add(name + " progress " + id + " " + pos + " " + dur); }
      @Override public void onComplete(int id, int error) { j.add(name + " complete " + id + " " + error); }
    };
  }

  static ZELKCoreLogCallback logCallback(Journal j, boolean[] verbose) {
    return new ZELKCoreLogCallback() {
      @Override public boolean isVerboseLogEnabled() { return verbose[0]; }
      @Override public void onLog(String message, Integer severity, String tag) {
        j.add("log " + message + " " + severity + " " + tag);
      }
    };
  }

  static ZELKCoreDeviceMetrics metrics(String[] networkType) {
    return new ZELKCoreDeviceMetrics() {
      @Override public int getAppCpu() { return 11; }
      @Override public int getAppMemUsage() { return 12; }
      @Override public int getSysCpu() { return 13; }
      @Override public int getMemUsage() { return 14; }
      @Override public int getWifiStrength() { return -50; }
      @Override public String getNetworkType() { return networkType[0]; }
      @Override public String getVideoRenderStates(String user, int type) { return "{\"" + user + "\":" + type + "}"; }
    };
  }

  static VideoSink sink(Journal j, boolean preview) {
    return new VideoSink() {
      @Override public void onFrame(VideoFrame f) {
        j.add("frame " + f.width + "x" + f.height + " rot " + f.rotation + " y " + (f.dataY.get(0) & 0xff)
            + " u " + (f.dataU.get(0) & 0xff) + " v " + (f.dataV.get(0) & 0xff));
      }
      @Override public boolean isPreview() { return preview; }
    };
  }
}
