package org.zelk.demo;

import com.zemtor.BuiltinAudioCodecs;
import com.zemtor.BuiltinVideoDecoderFactory;
import com.zemtor.BuiltinVideoEncoderFactory;
import com.zemtor.VideoSource;
import com.zemtor.audio.VirtualAudioDeviceModule;
import java.io.File;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.BooleanSupplier;
import org.zelk.webrtc.sdk.ZELKCoreMediaOption;
import org.zelk.webrtc.sdk.ZELKCoreMediaPlayer;
import org.zelk.webrtc.sdk.ZELKCoreRoomParams;
import org.zelk.webrtc.sdk.ZELKCoreService;
import org.zelk.webrtc.sdk.bean.ZELKCoreAudioMusicParam;
import org.zelk.webrtc.sdk.bean.ZELKCoreGlobalConfig;
import org.zelk.webrtc.sdk.bean.ZELKCoreMediaPlayerSource;
import org.zelk.webrtc.sdk.bean.ZELKCoreVTParams;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoEncParam;

/**
 * The run of one side. Thirds of the run: camera and microphone; the media file through the
 * player with music; the camera again with a shared screen of the application's frames.
 * Numbered custom messages go out all along. Everything seen is written under --out for the
 * checker, which judges; this program only reports what happened.
 */
final class DemoSide {
  static final int PHASES = 3;
  static final int CAMERA_WIDTH = 640, CAMERA_HEIGHT = 360, CAMERA_FPS = 15;
  static final int MUSIC_ID = 1, PLAYER_ID = 1, COMMAND_ID = 1;
  static final int STREAM_BIG = 0, STREAM_SUB = 2;
  static final int MESSAGE_EVERY_MS = 500;
  // No message goes out this close to the end, so every one sent can arrive.
  static final int QUIET_TAIL_MS = 2000;
  static final int WAIT_MS = 15000;
  static final int VT_FAILED = 2;

  private final DemoMain.Options o;
  private final File out;
  private final int seconds;
  private final long startEpochMs;
  private final Journal journal;
  private final String user, peer;
  private final AtomicInteger phase = new AtomicInteger(-1);
  private final AtomicBoolean peerPresent = new AtomicBoolean();
  private final AtomicBoolean peerLeft = new AtomicBoolean();
  private final CountingSink peerBig, peerSub, playerView, screenView, appSent;
  private long peerBigSink, peerSubSink, playerSink, screenSink;
  private PrintStream engineLog;
  private DemoListener listener;
  private Playout playout;
  private final ZELKCoreMediaOption option = new ZELKCoreMediaOption();
  private final ZELKCoreVideoEncParam cameraParams = new ZELKCoreVideoEncParam();
  private long engine, cameraSource;
  private Camera camera;
  private AppFrames appFrames;
  private final int[] cameraFrames = new int[PHASES];
  private int cameraMark;
  private int nextMessage = 1, nextDc = 1;
  private long nextMessageMs, nextDcMs, nextLineMs;
  private boolean entered;
  private final List<Object> pictures = Json.list();
  private long exitCallMs = -1;
  private int errorsHandled;
  private boolean uninitialized;

  DemoSide(DemoMain.Options o) {
    this.o = o;
    out = new File(o.get("out"));
    seconds = o.integer("seconds", 30);
    startEpochMs = o.get("start-epoch-ms").isEmpty() ? System.currentTimeMillis()
        : Long.parseLong(o.get("start-epoch-ms"));
    journal = new Journal(startEpochMs);
    user = o.get("user");
    peer = o.get("peer");
    peerBig = new CountingSink(phase, PHASES);
    peerBig.readCounters(journal::now);
    peerSub = new CountingSink(phase, PHASES);
    playerView = new CountingSink(phase, PHASES);
    screenView = new CountingSink(phase, PHASES);
    appSent = new CountingSink(phase, PHASES);
  }

  private long phaseEndMs(int p) {
    return (long) seconds * 1000 * (p + 1) / PHASES;
  }

  private void record(String op, Object result, Map<String, Object> args) {
    journal.call(op, result, args);
  }

  private void record(String op, Object result) {
    journal.call(op, result);
  }

  /** Polls `done` every 20 ms for at most `timeoutMs`. */
  static boolean waitFor(BooleanSupplier done, int timeoutMs) throws InterruptedException {
    long deadline = System.nanoTime() + timeoutMs * 1000000L;
    while (!done.getAsBoolean()) {
      if (System.nanoTime() >= deadline) return false;
      Thread.sleep(20);
    }
    return true;
  }

  private static int intArg(Map<String, Object> args, String name, int fallback) {
    Object v = args == null ? null : args.get(name);
    return v instanceof Integer ? (Integer) v : fallback;
  }

  private boolean start() throws InterruptedException {
    out.mkdirs();
    engineLog = DemoMain.openLog(new File(out, "engine.log"));
    listener = new DemoListener(journal, engineLog);
    listener.onVideo = (u, type, available) -> {
      if (!u.equals(peer) || !available) return;
      // A cut camera stream stays cut when the peer publishes it anew.
      if (o.cutPeerVideo && type == STREAM_BIG && phase.get() >= 1) return;
      long sink = type == STREAM_SUB ? peerSubSink : peerBigSink;
      record("StartRemoteView", ZELKCoreService.nativeStartRemoteView(u, type, sink),
          Json.object("user", u, "stream_type", type));
    };
    listener.onRemoteLeave = u -> {
      if (u.equals(peer)) peerLeft.set(true);
    };

    engine = ZELKCoreService.createInstance();
    ZELKCoreService.nativeSetLogCallback(listener);
    if (!o.get("log-level").isEmpty()) {
      ZELKCoreService.nativeSetLogLevel(o.integer("log-level", 2));
      record("SetLogLevel", o.integer("log-level", 2));
    }
    ZELKCoreService.nativeSetCallback(listener);
    ZELKCoreService.nativeSetDeviceMetricsProvider(listener);

    // The service's endpoints instead of the built-in ones. The microphone is a steady test
    // tone: noise suppression would take it for noise, and gain control would change what
    // the other side measures.
    Map<String, Object> global = Json.object("api_url", o.get("api-url"), "api_url_backup", o.get("api-url"));
    if (!o.get("report-url").isEmpty()) global.put("sdk_domain", o.get("report-url"));
    Map<String, Object> config = Json.object("zelk.global.config", global,
        "zelk.audio.config", Json.object("aec", false, "ns", false, "agc", false));
    ZELKCoreService.nativeCallExperimentalAPI(Json.compact(config));
    record("CallExperimentalAPI", null);

    // The virtual device: the microphone is a tone, the playout a file, lined up at the end.
    File deviceWav = new File(out, "playout_device.wav");
    option.audioDeviceModulePointer = VirtualAudioDeviceModule.nativeCreateTone(
        Playout.RATE, 1, o.integer("tone-hz", 440), 8000, deviceWav.getPath());
    if (option.audioDeviceModulePointer == 0) {
      System.err.println("[" + user + "] cannot write the playout: " + deviceWav);
      return false;
    }
    playout = new Playout(deviceWav, journal::now);
    option.audioEncoderFactoryPointer = BuiltinAudioCodecs.nativeCreateEncoderFactory();
    option.audioDecoderFactoryPointer = BuiltinAudioCodecs.nativeCreateDecoderFactory();
    option.videoEncoderFactory = new BuiltinVideoEncoderFactory();
    option.videoDecoderFactory = new BuiltinVideoDecoderFactory();
    ZELKCoreGlobalConfig globalConfig = new ZELKCoreGlobalConfig();
    globalConfig.deviceInfo = "zelk-demo";
    globalConfig.version = "demo";
    globalConfig.userAgent = "zelk-demo";
    boolean initialized = ZELKCoreService.nativeInitialize(globalConfig, option);
    record("Initialize", initialized);
    if (!initialized) return false;

    // Candidates on loopback only (or on the addresses of the test's network namespace): the
    // run never leaves the machine.
    String addresses = o.get("ice-addresses", "127.0.0.1");
    String[] allowed = java.util.Arrays.stream(addresses.split(",")).filter(a -> !a.isEmpty()).toArray(String[]::new);
    int linkLoss = Integer.parseInt(o.get("link-loss", "0"));
    long linkSeed = Long.parseLong(o.get("link-seed", "1"));
    record("SetFactoryOptions", DemoNatives.nativeSetFactoryOptions(engine, allowed, linkLoss, linkSeed)
        ? Json.object("ice_addresses", addresses, "link_loss_percent", linkLoss, "link_seed", linkSeed)
        : "no peer-connection factory");

    ZELKCoreService.nativeSetDefaultStreamRecvMode(true, true);
    record("SetDefaultStreamRecvMode", null);
    ZELKCoreService.nativeEnableAudioVolumeEvaluation(500, false);
    record("EnableAudioVolumeEvaluation", null);
    cameraParams.videoWidth = CAMERA_WIDTH;
    cameraParams.videoHeight = CAMERA_HEIGHT;
    cameraParams.videoFps = CAMERA_FPS;
    cameraParams.videoBitrate = 600;
    ZELKCoreService.nativeSetVideoEncoderParam(cameraParams);
    ZELKCoreService.nativeSetSubStreamEncoderParam(cameraParams);
    record("SetVideoEncoderParam", null);

    peerBigSink = ZELKCoreService.nativeCreateVideoSink(peerBig);
    peerSubSink = ZELKCoreService.nativeCreateVideoSink(peerSub);
    playerSink = ZELKCoreService.nativeCreateVideoSink(playerView);
    screenSink = ZELKCoreService.nativeCreateVideoSink(screenView);
    cameraSource = ZELKCoreMediaOption.nativeCreateVideoSource(false, option.getCoreThreadsOwnerPointer());
    camera = new Camera(cameraSource, CAMERA_WIDTH, CAMERA_HEIGHT, CAMERA_FPS);
    record("StartLocalPreview", ZELKCoreService.nativeStartLocalPreview(cameraSource, 0));
    ZELKCoreService.nativeStartLocalAudio(1);
    record("StartLocalAudio", null);

    if (!enterWithToken()) return true;
    record("CreateDataChannel", ZELKCoreService.nativeCreateDataChannel());
    return true;
  }

  private boolean enterWithToken() throws InterruptedException {
    // Each token request and entry is waited for apart from earlier ones.
    int vtSeen = journal.seen("OnVTResult", null), enterSeen = journal.seen("OnEnterRoom", null);
    ZELKCoreVTParams vt = new ZELKCoreVTParams();
    vt.appId = o.get("app");
    vt.roomId = o.get("room");
    vt.userId = user;
    vt.userSig = o.get("sig");
    // The native hands back its listener's address, not an outcome: the callback tells.
    ZELKCoreService.nativeRequestVT(vt, listener);
    record("RequestVT", null);
    @SuppressWarnings("unchecked")
    Map<String, Object>[] vtOutcome = new Map[1];
    if (!waitFor(() -> journal.seen("OnVTResult", vtOutcome) > vtSeen, WAIT_MS)
        || intArg(vtOutcome[0], "type", VT_FAILED) == VT_FAILED) {
      System.out.println("[" + user + "] no VT result");
      return false;
    }

    ZELKCoreRoomParams params = new ZELKCoreRoomParams();
    params.appId = o.get("app");
    params.roomId = o.get("room");
    params.userId = user;
    // When the call began: a benchmark times the first remote frame from here.
    Map<String, Object> enterArgs = Json.object("called_ms", journal.now());
    ZELKCoreService.nativeEnterRoom(params);
    record("EnterRoom", null, enterArgs);
    @SuppressWarnings("unchecked")
    Map<String, Object>[] enteredArgs = new Map[1];
    if (waitFor(() -> journal.seen("OnEnterRoom", enteredArgs) > enterSeen, WAIT_MS)
        && intArg(enteredArgs[0], "result", -1) >= 0) {
      entered = true;
    }
    System.out.println("[" + user + "] EnterRoom called, OnEnterRoom "
        + (enteredArgs[0] == null ? "never" : String.valueOf(enteredArgs[0].get("result"))));
    ZELKCoreService.nativeMuteLocalVideo(STREAM_BIG, false);
    record("MuteLocalVideo", null, Json.object("stream_type", 0, "mute", false));
    ZELKCoreService.nativeMuteLocalAudio(false);
    record("MuteLocalAudio", null, Json.object("stream_type", 0, "mute", false));
    return true;
  }

  /** The scenario options, as the C++ driver has them: true when the run is to end now. */
  @SuppressWarnings("unchecked")
  private boolean scenario() throws InterruptedException {
    int code = o.integer("reenter-on-error", 0);
    if (code != 0) {
      int errors = 0;
      for (Object x : journal.copy("callbacks")) {
        Map<String, Object> c = (Map<String, Object>) x;
        if ("OnError".equals(c.get("name")) && intArg((Map<String, Object>) c.get("args"), "code", 0) == code) ++errors;
      }
      if (errors > errorsHandled) {
        errorsHandled = errors;
        // The room is gone with its streams: a new token, the room again, the camera (unless
        // the player stands in for it) and the microphone.
        entered = false;
        System.out.println("[" + user + "] OnError(" + code + "): entering again");
        if (phase.get() != 1) {
          record("StartLocalPreview", ZELKCoreService.nativeStartLocalPreview(cameraSource, 0));
        }
        enterWithToken();
      }
    }
    // "NAME" or "NAME:N": at the N-th callback NAME the engine is shut down where it stands,
    // with no ExitRoom before.
    String uninit = o.get("uninit-on");
    if (uninit.isEmpty()) return false;
    int colon = uninit.indexOf(':');
    String name = colon < 0 ? uninit : uninit.substring(0, colon);
    int n = colon < 0 ? 1 : Integer.parseInt(uninit.substring(colon + 1));
    if (journal.seen(name, null) < n) return false;
    long begin = journal.now();
    exitCallMs = begin;
    ZELKCoreService.nativeUnInitialize();
    long ms = journal.now() - begin;
    record("UnInitialize", null, Json.object("after", uninit, "ms", ms));
    System.out.println("[" + user + "] UnInitialize at " + uninit + " returned after " + ms + " ms");
    // What the engine still delivers after it is shut down.
    waitFor(() -> journal.seen("OnExitRoom", null) > 1, 2000);
    uninitialized = true;
    return true;
  }

  private void enterPhase(int p) throws InterruptedException {
    if (p == 0) {
      camera.start();
      cameraMark = camera.framesCaptured();
    }
    if (p == 1) {
      if (o.cutPeerVideo) {
        // From here on the peer's camera stream is no longer shown, while the peer is surely
        // in the room.
        ZELKCoreService.nativeStopRemoteView(peer, STREAM_BIG);
        record("StopRemoteView", null, Json.object("user", peer, "stream_type", 0));
      }
      // The file replaces the camera; the music goes out beside the microphone.
      camera.stop();
      ZELKCoreMediaPlayer.nativeSetMediaPlayerObserver(listener);
      record("MediaPlayer.SetObserver", null);
      record("SetVideoView", ZELKCoreMediaPlayer.nativeSetMediaPlayerView(PLAYER_ID, playerSink));
      ZELKCoreMediaPlayerSource source = new ZELKCoreMediaPlayerSource();
      source.id = PLAYER_ID;
      source.path = o.get("media-file");
      source.loopCount = -1;
      source.publish = true;
      source.videoEncodeWidth = CAMERA_WIDTH;
      source.videoEncodeHeight = CAMERA_HEIGHT;
      source.videoEncodeFps = CAMERA_FPS;
      source.videoEncodeBitrate = 600;
      record("MediaPlayer.Open", ZELKCoreMediaPlayer.nativeOpen(source));
      // Only the other side's copy is to be heard in this side's playout.
      record("MediaPlayer.SetAudioPlayoutVolume", ZELKCoreMediaPlayer.nativeSetAudioPlayoutVolume(PLAYER_ID, 0));
      ZELKCoreAudioMusicParam music = new ZELKCoreAudioMusicParam();
      music.musicId = MUSIC_ID;
      music.musicSourcePath = o.get("music-file");
      // A short file that loops for as long as the phase lasts.
      music.shortFile = true;
      music.publish = true;
      ZELKCoreService.nativeSetMusicObserver(MUSIC_ID, listener);
      ZELKCoreService.nativeStartPlayMusic(music);
      record("StartPlayMusic", null);
      ZELKCoreService.nativeSetMusicPlayoutVolume(MUSIC_ID, 0);
      record("SetMusicPlayoutVolume", null);
    }
    if (p == 2) {
      record("MediaPlayer.Stop", ZELKCoreMediaPlayer.nativeStop(PLAYER_ID));
      ZELKCoreService.nativeStopPlayMusic(MUSIC_ID);
      record("StopPlayMusic", null);
      // Stopping the player ended the camera stream: the camera comes back as a new preview,
      // published with the microphone again.
      camera.start();
      cameraMark = camera.framesCaptured();
      record("StartLocalPreview", ZELKCoreService.nativeStartLocalPreview(cameraSource, 0));
      ZELKCoreService.nativeMuteLocalVideo(STREAM_BIG, false);
      record("MuteLocalVideo", null, Json.object("stream_type", 0, "mute", false));
      ZELKCoreService.nativeStartLocalAudio(1);
      record("StartLocalAudio", null);
      ZELKCoreService.nativeMuteLocalAudio(false);
      record("MuteLocalAudio", null, Json.object("stream_type", 0, "mute", false));
      ZELKCoreService.nativeEnableCustomVideoCapture(STREAM_SUB, true, 0);
      record("EnableCustomVideoCapture", null);
      // No encoder values: the sub stream's, as set above.
      ZELKCoreService.nativeStartScreenCapture(STREAM_SUB, null, 0, screenSink);
      record("StartScreenCapture", null);
      appFrames = new AppFrames(STREAM_SUB, appSent::count);
      appFrames.start();
    }
    phase.set(p);
    journal.add("phase_changes", Json.object("phase", p + 1));
  }

  private void savePictures(int p) {
    CountingSink[] views = {peerBig, peerSub};
    String[] streams = {"big", "sub"};
    for (int i = 0; i < views.length; i++) {
      String name = "phase" + (p + 1) + "_" + peer + "_" + streams[i] + ".png";
      // Only a frame of this phase counts: a frozen stream shows no picture.
      boolean fresh = views[i].framesPerPhase()[p] > 0;
      int[] size = fresh ? views[i].saveLastFrame(new File(out, name)) : null;
      pictures.add(Json.object("phase", p + 1, "user", peer, "stream", streams[i],
          "file", size != null ? name : "", "width", size != null ? size[0] : 0,
          "height", size != null ? size[1] : 0, "t_ms", journal.now()));
    }
  }

  private void tick(long nowMs) {
    // Outside a room the messages still go to the engine: its refusals are part of what the
    // run shows.
    if (nowMs >= nextMessageMs && (peerPresent.get() || !entered)
        && nowMs < (long) seconds * 1000 - QUIET_TAIL_MS) {
      nextMessageMs = nowMs + MESSAGE_EVERY_MS;
      String text = user + "#" + nextMessage;
      byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
      boolean ok = ZELKCoreService.nativeSendCustomCmdMsg(COMMAND_ID, bytes, bytes.length, true, true);
      journal.add("messages_sent", Json.object("cmd", COMMAND_ID, "n", nextMessage++, "text", text, "ok", ok));
    }
    if (nowMs >= nextDcMs && entered) {
      nextDcMs = nowMs + 2000;
      String text = "demo data " + user + " " + nextDc++;
      journal.add("data_sent", Json.object("text", text, "result", ZELKCoreService.nativeSendDataByDC(text)));
    }
  }

  private String state() {
    if (exitCallMs >= 0) return "leaving";
    if (!entered) return "not-in-room";
    return peerPresent.get() ? "in-room+peer" : "in-room";
  }

  private void printLine(long nowMs) {
    DemoListener.LastStatistics s = listener.lastStatistics();
    System.out.printf("[%s] t=%3ds phase=%d state=%s fps %s/big=%d %s/sub=%d level=%d/%d "
        + "send=%dkbit/s recv=%dkbit/s loss=%d/%d%% rtt=%dms callbacks=%d%n",
        user, nowMs / 1000, phase.get() + 1, state(), peer, peerBig.fps(), peer, peerSub.fps(),
        listener.peakVolume(), playout.level(), s.sendKbps, s.recvKbps, s.uploadLoss, s.downloadLoss,
        s.rtt, journal.callbacks());
    System.out.flush();
  }

  private void leave() throws InterruptedException {
    if (appFrames != null) appFrames.stop();
    ZELKCoreService.nativeStopScreenCapture();
    record("StopScreenCapture", null);
    cameraFrames[PHASES - 1] = camera.framesCaptured() - cameraMark;
    camera.stop();
    // The second side stays until it has seen the first one go.
    if (!o.firstToLeave && entered) {
      boolean seen = waitFor(peerLeft::get, 5000);
      System.out.println("[" + user + "] " + (seen ? "saw the peer leave" : "the peer did not leave within 5 s"));
    }
    exitCallMs = journal.now();
    ZELKCoreService.nativeExitRoom();
    record("ExitRoom", null);
    waitFor(() -> journal.seen("OnExitRoom", null) > 0, 5000);
    ZELKCoreService.nativeDestroyDataChannel();
    record("DestroyDataChannel", null);
    ZELKCoreService.nativeUnInitialize();
    record("UnInitialize", null);
  }

  /** The engine and what Java holds of it go; the device closes its WAV file. */
  private void release() {
    ZELKCoreService.destroyInstance();
    engine = 0;
    if (cameraSource != 0) VideoSource.nativeReleaseSource(cameraSource);
    cameraSource = 0;
    VirtualAudioDeviceModule.nativeRelease(option.audioDeviceModulePointer);
    BuiltinAudioCodecs.nativeReleaseEncoderFactory(option.audioEncoderFactoryPointer);
    BuiltinAudioCodecs.nativeReleaseDecoderFactory(option.audioDecoderFactoryPointer);
    if (option.getCoreThreadsOwnerPointer() != 0) {
      ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(option.getCoreThreadsOwnerPointer());
    }
  }

  private void finish() {
    Map<String, Object> s = Json.object();
    s.put("user", user);
    s.put("peer", peer);
    s.put("room", o.get("room"));
    s.put("app", o.get("app"));
    s.put("seconds", seconds);
    s.put("start_epoch_ms", startEpochMs);
    s.put("first_to_leave", o.firstToLeave);
    s.put("exit_call_ms", exitCallMs);
    s.put("stats_interval_ms", o.integer("stats-interval-ms", 2000));
    s.put("entered", entered);
    s.put("driver", "java");
    s.put("tones", Json.object("mic_hz", o.integer("tone-hz", 440), "file_hz", o.integer("file-tone-hz", 1000),
        "music_hz", o.integer("music-tone-hz", 1500)));
    List<Object> phases = Json.list();
    for (int p = 0; p < PHASES; p++) {
      phases.add(Json.object("index", p + 1, "start_ms", p == 0 ? 0L : phaseEndMs(p - 1), "end_ms", phaseEndMs(p),
          "big", p == 1 ? "file" : "camera", "sub", p == 2 ? "app" : "", "audio", p == 1 ? "mic+file+music" : "mic"));
    }
    s.put("phases", phases);
    // What this side put into the engine, per stream and phase.
    int[] player = playerView.framesPerPhase(), app = appSent.framesPerPhase();
    List<Object> big = Json.list(), sub = Json.list();
    for (int p = 0; p < PHASES; p++) {
      big.add(p == 1 ? player[p] : cameraFrames[p]);
      sub.add(app[p]);
    }
    s.put("frames_sent", Json.object("big", big, "sub", sub));
    List<Object> gotBig = Json.list(), gotSub = Json.list();
    for (int n : peerBig.framesPerPhase()) gotBig.add(n);
    for (int n : peerSub.framesPerPhase()) gotSub.add(n);
    s.put("frames_received", Json.object(peer, Json.object("big", gotBig, "sub", gotSub)));
    // Each frame of the peer's camera stream: [t_ms, phase (1-based), counter].
    s.put("counters", Json.object(peer, Json.object("big", peerBig.counters())));
    s.put("pictures", pictures);
    s.put("wav", Json.object("file", "playout.wav", "rate", Playout.RATE, "starts_at_ms", 0,
        "device_file", "playout_device.wav", "silences", playout == null ? Json.list() : playout.gapsMs()));
    List<Object> notes = Json.list();
    notes.add("SEI messages are not checked: the service's media relay re-encodes the video, so SEI, "
        + "FEC and simulcast layers do not cross it; numbered custom commands are checked instead.");
    notes.add("The local playout of the player and the music is at volume 0, so the tones in this "
        + "side's WAV come from the other side.");
    notes.add("Driven through the Java bindings; playout.wav is the virtual device's playout_device.wav "
        + "with silence put in where the device was behind the run's clock, so sample 0 is the start.");
    s.put("notes", notes);
    for (String name : new String[] {"calls", "callbacks", "statistics", "messages_sent", "messages_received",
        "data_sent", "volumes", "network_quality", "phase_changes"}) {
      s.put(name, journal.copy(name));
    }
    Summary.write(out, s);
  }

  int run() throws InterruptedException {
    boolean started = start();
    if (!started) {
      finish();
      release();
      return 1;
    }
    long endMs = (long) seconds * 1000;
    int savedPhase = -1;
    enterPhase(0);
    while (true) {
      long now = journal.now();
      if (now >= endMs) break;
      peerPresent.set(journal.seen("OnRemoteUserEnterRoom", null) > journal.seen("OnRemoteUserLeaveRoom", null));
      int p = (int) (now * PHASES / endMs);
      // The last frame of a phase is kept just before the other side switches its sources.
      if (savedPhase < p - 1 || (savedPhase + 1 < PHASES && now >= phaseEndMs(savedPhase + 1) - 200)) {
        savePictures(savedPhase + 1);
        ++savedPhase;
      }
      if (p > phase.get() && p < PHASES) {
        if (phase.get() == 0) cameraFrames[0] = camera.framesCaptured() - cameraMark;
        enterPhase(p);
      }
      tick(now);
      if (scenario()) break;
      playout.watch();
      if (now >= nextLineMs) {
        printLine(now);
        nextLineMs += 1000;
      }
      Thread.sleep(20);
    }
    while (savedPhase + 1 < PHASES) savePictures(++savedPhase);
    phase.set(-1);
    if (uninitialized) {
      if (appFrames != null) appFrames.stop();
      camera.stop();
    } else {
      leave();
    }
    release();
    playout.writeAligned(new File(out, "playout.wav"));
    finish();
    if (engineLog != null) engineLog.close();
    System.out.println("[" + user + "] outputs in " + out);
    return 0;
  }
}
