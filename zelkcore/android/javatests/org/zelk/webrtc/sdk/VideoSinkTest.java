package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.zemtor.VideoTrack;
import java.util.Collections;
import java.util.List;
import org.junit.Test;

/** The sink wrapper over a Java VideoSink. */
public class VideoSinkTest {
  final Beans.Journal journal = new Beans.Journal();

  @Test
  public void framesArriveFromJavaAndNativeThreads() {
    long sink = ZELKCoreService.nativeCreateVideoSink(Beans.sink(journal, false));
    assertNotEquals(0L, sink);
    for (boolean nativeThread : new boolean[] {false, true}) {
      assertFalse(RecordingEngine.nativeDeliverFrame(sink, 64, 36, nativeThread));
      assertEquals(Collections.singletonList("frame 64x36 rot 90 y 200 u 90 v 60"), journal.take());
    }
    // Odd sizes: the chroma planes are rounded up.
    RecordingEngine.nativeDeliverFrame(sink, 3, 1, true);
    assertEquals(Collections.singletonList("frame 3x1 rot 90 y 200 u 90 v 60"), journal.take());
    VideoTrack.nativeFreeSink(sink);
  }

  @Test
  public void bothNamesMakeDistinctWrappers() {
    long a = ZELKCoreService.nativeCreateVideoSink(Beans.sink(journal, true));
    long b = VideoTrack.nativeWrapSink(Beans.sink(journal, true));
    assertNotEquals(a, b);
    assertTrue(RecordingEngine.nativeDeliverFrame(b, 8, 8, false));
    assertEquals(1, journal.take().size());
    VideoTrack.nativeFreeSink(a);
    VideoTrack.nativeFreeSink(b);
  }

  @Test
  public void previewSinkKeepsLiveFramesWhileMuted() {
    long preview = ZELKCoreService.nativeCreateVideoSink(Beans.sink(journal, true));
    assertEquals(3, RecordingEngine.nativeBroadcast(preview, true, 3));
    List<String> frames = journal.take();
    assertEquals(3, frames.size());
    for (String f : frames) assertTrue(f, f.contains(" y 200 "));
    // A sink that is no preview gets black while muted.
    long plain = ZELKCoreService.nativeCreateVideoSink(Beans.sink(journal, false));
    assertEquals(3, RecordingEngine.nativeBroadcast(plain, true, 3));
    for (String f : journal.take()) assertFalse(f, f.contains(" y 200 "));
    VideoTrack.nativeFreeSink(preview);
    VideoTrack.nativeFreeSink(plain);
  }

  @Test
  public void nullSinkMakesNoWrapper() {
    assertEquals(0L, ZELKCoreService.nativeCreateVideoSink(null));
  }
}
