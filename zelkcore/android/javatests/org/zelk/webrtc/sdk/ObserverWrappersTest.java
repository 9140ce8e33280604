package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;

import java.util.Arrays;
import java.util.Collections;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/** The audio-frame, device-metrics, log, VT, music and media-player wrappers. */
public class ObserverWrappersTest {
  final RecordingEngine engine = new RecordingEngine(true);
  final Beans.Journal journal = new Beans.Journal();

  @Before
  public void setUp() {
    engine.install();
    ZELKCoreService.vtCallbackPointer = 0;
    ZELKCoreService.musicPlayObserverPointer = 0;
    ZELKCoreMediaPlayer.mediaPlayerObserverPointer = 0;
  }

  @After
  public void tearDown() {
    RecordingEngine.uninstall();
    ZELKCoreService.vtCallbackPointer = 0;
    ZELKCoreService.musicPlayObserverPointer = 0;
    ZELKCoreMediaPlayer.mediaPlayerObserverPointer = 0;
  }

  private void expect(String event, String... entries) {
    for (boolean nativeThread : new boolean[] {false, true}) {
      engine.fire(event, nativeThread);
      assertEquals(event, Arrays.asList(entries), journal.take());
    }
  }

  @Test
  public void audioFrames() {
    ZELKCoreService.nativeSetAudioFrameCallback(Beans.audioFrameCallback(journal));
    expect("audioRaw", "raw [1,2,3,4]/4/48000/2/123456789012");
    expect("audioProcessedEmpty", "processed []/0/48000/2/123456789012");
    expect("audioPlay", "play [1,2]/2/48000/2/123456789012 u1");
    expect("audioMixed", "mixed [1,2]/2/48000/2/123456789012");
    expect("audioCustom", "custom [1,2]/2/48000/2/123456789012");
    expect("audioNull");
  }

  @Test
  public void deviceMetricsFromManyThreads() {
    String[] network = {"wifi"};
    ZELKCoreService.nativeSetDeviceMetricsProvider(Beans.metrics(network));
    assertEquals("11,12,13,14,-50,wifi,{\"u1\":2}", engine.askMetrics(0, 1));
    // Each answer is a copy of its own: the engine and report threads ask at once.
    assertEquals("11,12,13,14,-50,wifi,{\"u1\":2}", engine.askMetrics(8, 200));
    network[0] = null;
    assertEquals("11,12,13,14,-50,,{\"u1\":2}", engine.askMetrics(0, 1));
  }

  @Test
  public void logLines() {
    boolean[] verbose = {true};
    ZELKCoreService.nativeSetLogCallback(Beans.logCallback(journal, verbose));
    expect("log", "log line \u20ac 2 ZELKCore");
    // Not UTF-8: dropped (with a warning line).
    expect("logBad");
    // Read once, when the callback was set.
    verbose[0] = false;
    expect("logVerbose", "log verbose 0 ZELKCore");
  }

  @Test
  public void vtResultsAndWrapperReuse() {
    long first = ZELKCoreService.nativeRequestVT(Beans.vtParams(), Beans.vtListener(journal, "first"));
    assertNotEquals(0L, first);
    expect("vt", "first NEW {\"data\":1} 0 ");
    expect("vtFailedBadBytes", "first FAILED null -2 bad \ufffd answer");
    // Java reports the first wrapper: a second request reuses it, the new listener is not used.
    ZELKCoreService.vtCallbackPointer = first;
    assertEquals(first, ZELKCoreService.nativeRequestVT(Beans.vtParams(), Beans.vtListener(journal, "second")));
    expect("vt", "first NEW {\"data\":1} 0 ");
    // Without an engine the reported address comes back.
    RecordingEngine.uninstall();
    assertEquals(first, ZELKCoreService.nativeRequestVT(Beans.vtParams(), Beans.vtListener(journal, "third")));
  }

  @Test
  public void musicEventsAndWrapperReuse() {
    long first = ZELKCoreService.nativeSetMusicObserver(3, Beans.musicObserver(journal, "first"));
    assertNotEquals(0L, first);
    expect("musicStart", "first start 3 0");
    expect("musicProgress", "first progress 3 1500 8589934592");
    expect("musicComplete", "first complete 3 -1");
    ZELKCoreService.musicPlayObserverPointer = first;
    assertEquals(first, ZELKCoreService.nativeSetMusicObserver(4, Beans.musicObserver(journal, "second")));
    expect("musicStart", "first start 3 0");
  }

  @Test
  public void mediaPlayerEventsAndWrapperReuse() {
    long first = ZELKCoreMediaPlayer.nativeSetMediaPlayerObserver(new JournalPlayerObserver(journal));
    assertNotEquals(0L, first);
    expect("playerState", "state 1 3 0 opened");
    expect("playerStateNull", "state 1 7 5 null");
    expect("playerProgress", "progress 1 10 20");
    expect("playerBuffer", "buffer 1 300");
    expect("playerEvent", "event 1 2 34359738368 seek \\uFFFD");
    expect("playerStats", "stats 1 1,2,3,4");
    expect("playerStreamInfo", "info 1 true,false,640,360,44100,2");
    ZELKCoreMediaPlayer.mediaPlayerObserverPointer = first;
    Beans.Journal other = new Beans.Journal();
    assertEquals(first, ZELKCoreMediaPlayer.nativeSetMediaPlayerObserver(new JournalPlayerObserver(other)));
    expect("playerBuffer", "buffer 1 300");
    assertEquals(Collections.emptyList(), other.take());
  }
}
