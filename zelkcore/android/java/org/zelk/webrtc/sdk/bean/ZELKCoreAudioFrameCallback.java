package org.zelk.webrtc.sdk.bean;

/** Audio frames of the local and the played paths, on the audio threads. */
public interface ZELKCoreAudioFrameCallback {
  void onCapturedRawAudioFrame(ZELKCoreAudioFrame frame);
  void onLocalProcessedAudioFrame(ZELKCoreAudioFrame frame);
  void onPlayAudioFrame(ZELKCoreAudioFrame frame, String userId);
  void onMixedPlayAudioFrame(ZELKCoreAudioFrame frame);
  void onCustomAudioRenderingFrame(ZELKCoreAudioFrame frame);
}
