package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/** The listener wrapper, callback by callback, from the Java thread and from native threads. */
public class CallbackListenerTest {
  /** Event name, then what the listener gets (nothing for a skipped callback). */
  static final String[][] EVENTS = {
    {"error", "onError -3301 room full"},
    {"errorNull"},
    {"errorBadBytes", "onError 2 a\\uFFFDz"},
    {"warning", "onWarning 6002 slow"},
    {"warningNull"},
    {"enterRoom", "onEnterRoom 120"},
    {"syncRoom", "onSyncRoom"},
    {"exitRoom", "onExitRoom 3"},
    {"switchRole", "onSwitchRole 0 "},
    {"switchRoleNull"},
    {"queryUser", "onQueryUser [u1, u2] [u\\uD83D\\uDE00]"},
    {"queryUserEmpty", "onQueryUser [] []"},
    {"reserved"},
    {"customCmd", "onRecvCustomCmdMsg u1 5 9 hello"},
    {"customCmdBadBytes", "onRecvCustomCmdMsg u1 5 9 a\\uFFFDz"},
    {"customCmdEmoji", "onRecvCustomCmdMsg u1 5 9 \\uD83D\\uDE00"},
    {"customCmdNullUser"},
    {"customCmdNullData"},
    {"customCmdNegative", "onRecvCustomCmdMsg u1 5 9 "},
    {"missCmd", "onMissCustomCmdMsg u1 5 -1 3"},
    {"missCmdNull"},
    {"sei", "onRecvSEIMsg u1 caf\\u00E9"},
    {"seiEmoji", "onRecvSEIMsg u1 \\uD83D\\uDE00"},
    {"seiC0"},
    {"seiF5"},
    {"seiZeroLength"},
    {"seiNullUser"},
    {"userEnter", "onRemoteUserEnterRoom u1"},
    {"userEnterNull"},
    {"userLeave", "onRemoteUserLeaveRoom u1 2"},
    {"userLeaveNull"},
    {"videoAvailable", "onUserVideoAvailable u1 true"},
    {"videoAvailableNull"},
    {"subAvailable", "onUserSubStreamAvailable u1 false"},
    {"subAvailableNull"},
    {"audioAvailable", "onUserAudioAvailable u1 true"},
    {"audioAvailableNull"},
    {"localFallback", "onLocalVideoFallback true"},
    {"remoteFallback", "onRemoteVideoFallback u1 false"},
    {"remoteFallbackNull"},
    {"controlFailed", "onControlStreamFailed u1 SUB 1 true"},
    {"controlFailedNull"},
    {"firstAudio", "onFirstAudioFrame u1"},
    {"firstAudioNull"},
    {"firstVideo", "onFirstVideoFrameDecoded u1 0 640 360"},
    {"firstVideoNull"},
    {"sendFirstVideo", "onSendFirstLocalVideoFrame SMALL"},
    {"sendFirstAudio", "onSendFirstLocalAudioFrame"},
    {"sizeChanged", "onUserVideoSizeChanged u1 BIG 320 180"},
    {"sizeChangedNull", "onUserVideoSizeChanged null SUB 320 180"},
    {"statistics", "onStatistics 11,22,3,4,55,1099511627776,77 local 2:[640,360,15,500,0,32,1500,SMALL]"
        + "[320,180,15,150,0,0,1500,BIG] remote 1:[u2,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,SUB]"},
    {"statisticsEmpty", "onStatistics 0,0,0,0,0,0,0 local 0: remote 0:"},
    {"connectionLost", "onConnectionLost"},
    {"tryToReconnect", "onTryToReconnect"},
    {"connectionRecovery", "onConnectionRecovery"},
    {"voiceVolume", "onUserVoiceVolume [u1,40,1][u2,60,0] 2 100"},
    {"voiceVolumeEmpty", "onUserVoiceVolume  0 0"},
    {"screenStarted", "onScreenCaptureStarted"},
    {"screenPaused", "onScreenCapturePaused 1"},
    {"screenResumed", "onScreenCaptureResumed 2"},
    {"screenStoped", "onScreenCaptureStoped 3"},
    {"networkQuality", "onNetworkQuality [0,1][u1,6]"},
    {"networkQualityEmpty"},
  };

  final RecordingEngine engine = new RecordingEngine(true);
  final JournalListener listener = new JournalListener();

  @Before
  public void setUp() {
    engine.install();
    ZELKCoreService.nativeSetCallback(listener);
  }

  @After
  public void tearDown() {
    RecordingEngine.uninstall();
  }

  private void runTable(boolean onNativeThread) {
    for (String[] row : EVENTS) {
      engine.fire(row[0], onNativeThread);
      List<String> expected = Arrays.asList(row).subList(1, row.length);
      assertEquals(row[0], expected, listener.journal.take());
    }
  }

  @Test
  public void eachCallbackOnTheCallingThread() {
    runTable(false);
  }

  @Test
  public void eachCallbackOnAnAttachedNativeThread() {
    runTable(true);
    listener.journal.takeThreads();
    engine.fire("enterRoom", true);
    listener.journal.take();
    // Attached under its own name, as a daemon.
    assertEquals(Collections.singletonList("zelkcore_notify_thread/daemon"), listener.journal.takeThreads());
  }

  @Test
  public void attachedThreadsDetachWhenTheyEnd() throws Exception {
    for (int i = 0; i < 3; i++) engine.fire("syncRoom", true);
    assertEquals(3, listener.journal.take().size());
    // A thread that ended was detached: the VM no longer lists it.
    for (Thread t : Thread.getAllStackTraces().keySet()) {
      assertFalse(t.getName(), t.getName().equals("zelkcore_notify_thread"));
    }
  }

  @Test
  public void setCallbackWithoutAnEngineStillMakesAWrapper() {
    RecordingEngine.uninstall();
    assertTrue(ZELKCoreService.nativeSetCallback(new JournalListener()) != 0);
    assertEquals(0L, ZELKCoreService.nativeSetCallback(null));
  }
}
