package org.zelk.webrtc.sdk;

import org.zelk.webrtc.sdk.bean.ZELKCoreMediaPlayerStats;
import org.zelk.webrtc.sdk.bean.ZELKCoreMediaPlayerStreamInfo;

/** Writes every media-player event into a journal as text. */
final class JournalPlayerObserver implements ZELKCoreMediaPlayerObserver {
  private final Beans.Journal journal;

  JournalPlayerObserver(Beans.Journal journal) {
    this.journal = journal;
  }

  @Override public void onPlayerStateChanged(int id, int state, int reason, String message) {
    journal.add("state " + id + " " + state + " " + reason + " " + JournalListener.t(message));
  }
  @Override public void onPlayProgress(int id, long pos, long dur) { journal.add("progress " + id + " " + pos + " " + dur); }
  @Override public void onPlayBufferUpdated(int id, long ms) { journal.add("buffer " + id + " " + ms); }
  @Override public void onPlayerEvent(int id, int event, long value, String message) {
    journal.add("event " + id + " " + event + " " + value + " " + JournalListener.t(message));
  }
  @Override public void onPlayerMediaStats(int id, ZELKCoreMediaPlayerStats s) {
    journal.add("stats " + id + " " + s.m1 + "," + s.m2 + "," + s.m3 + "," + s.m4);
  }
  @Override public void onStreamInfo(int id, ZELKCoreMediaPlayerStreamInfo i) {
    journal.add("info " + id + " " + i.hasVideo + "," + i.hasAudio + "," + i.width + "," + i.height + ","
        + i.audioSampleRate + "," + i.audioChannels);
  }
}
