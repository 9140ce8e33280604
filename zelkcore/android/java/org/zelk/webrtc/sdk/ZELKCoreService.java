package org.zelk.webrtc.sdk;

import com.zemtor.VideoSink;
import org.zelk.webrtc.sdk.bean.ZELKCoreAudioFrameCallback;
import org.zelk.webrtc.sdk.bean.ZELKCoreAudioMusicParam;
import org.zelk.webrtc.sdk.bean.ZELKCoreGlobalConfig;
import org.zelk.webrtc.sdk.bean.ZELKCoreMusicPlayObserver;
import org.zelk.webrtc.sdk.bean.ZELKCoreNetworkQosParam;
import org.zelk.webrtc.sdk.bean.ZELKCoreVTParams;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoEncParam;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoFrame;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoRotation;

/** The engine's natives. The natives keep no state: they ask for the engine on every call. */
public class ZELKCoreService {
  static {
    System.loadLibrary("zelkcore_so");
  }

  // Addresses the natives hand out and ask for again.
  static volatile long corePointer;
  static volatile long vtCallbackPointer;
  static volatile long musicPlayObserverPointer;

  public static long getZELKCorePointer() {
    return corePointer;
  }

  public static long getZELKCoreVTCallbackPointer() {
    return vtCallbackPointer;
  }

  public static long getZELKCoreMusicPlayObserverPointer() {
    return musicPlayObserverPointer;
  }

  /** Makes (once) the process-wide engine; later natives find it. */
  public static long createInstance() {
    corePointer = nativeCreateZELKCoreInstance();
    return corePointer;
  }

  public static void destroyInstance() {
    corePointer = 0;
    nativeDestroyZELKCoreInstance();
  }

  public static native long nativeCreateZELKCoreInstance();
  public static native void nativeDestroyZELKCoreInstance();
  public static native long nativeSetCallback(ZELKCoreCallbackListener listener);
  public static native long nativeSetDeviceMetricsProvider(ZELKCoreDeviceMetrics metrics);
  public static native long nativeRequestVT(ZELKCoreVTParams params, ZELKCoreVTCallbackListener listener);
  public static native boolean nativeInitialize(ZELKCoreGlobalConfig config, ZELKCoreMediaOption option);
  public static native void nativeUnInitialize();
  public static native void nativeCallExperimentalAPI(String json);
  public static native void nativeSetLogLevel(int level);
  public static native long nativeSetLogCallback(ZELKCoreLogCallback callback);
  public static native long nativeSetAudioFrameCallback(ZELKCoreAudioFrameCallback callback);
  public static native int nativeCreateDataChannel();
  public static native void nativeDestroyDataChannel();
  public static native int nativeSendDataByDC(String data);
  public static native int nativeSendLogReport(String text, int level, int module);
  public static native int nativeSdkErrorReport(int code, String message, String extra);
  public static native void nativeEnterRoom(ZELKCoreRoomParams params);
  public static native void nativeExitRoom();
  public static native int nativeSwitchRole(int role);
  public static native void nativeSetDefaultStreamRecvMode(boolean audio, boolean video);
  public static native boolean nativeSendCustomCmdMsg(int cmdId, byte[] data, int length, boolean reliable, boolean ordered);
  public static native boolean nativeSendSEIMsg(byte[] data, int length, int repeatCount);
  public static native int nativeStartLocalPreview(long source, long sink);
  public static native int nativeUpdateVideoSource(int streamType, long source);
  public static native void nativeStopLocalPreview();
  public static native void nativeMuteLocalVideo(int streamType, boolean mute);
  public static native void nativeSetVideoMuteImage(byte[] image, int width, int height, int fps);
  public static native int nativeStartRemoteView(String userId, int streamType, long sink);
  public static native int nativeStopRemoteView(String userId, int streamType);
  public static native void nativeStopAllRemoteView();
  public static native int nativeMuteRemoteVideoStream(String userId, int streamType, boolean mute);
  public static native int nativeMuteAllRemoteVideoStreams(boolean mute);
  public static native void nativeSetVideoEncoderParam(ZELKCoreVideoEncParam param);
  public static native void nativeSetSubStreamEncoderParam(ZELKCoreVideoEncParam param);
  public static native void nativeSetNetworkQosParam(ZELKCoreNetworkQosParam param);
  public static native void nativeSetVideoEncoderRotation(ZELKCoreVideoRotation rotation);
  public static native void nativeSetVideoEncoderMirror(boolean mirror);
  public static native void nativeEnableSmallVideoStream(boolean enable, ZELKCoreVideoEncParam param);
  public static native void nativeSetRemoteVideoStreamType(String userId, int streamType);
  public static native void nativeSetVideoFallbackEnable(boolean enable);
  public static native void nativeSetVideoSvcEnable(boolean enable, int streamType);
  public static native void nativeSetWaterMark(int streamType, byte[] image, int srcType, int width, int height,
      boolean preview, float x, float y, float w);
  public static native void nativeStartLocalAudio(int quality);
  public static native void nativeStopLocalAudio();
  public static native void nativeMuteLocalAudio(boolean mute);
  public static native void nativeMuteRemoteAudio(String userId, boolean mute);
  public static native void nativeMuteAllRemoteAudio(boolean mute);
  public static native void nativeSetRemoteAudioVolume(String userId, int volume);
  public static native void nativeSetAudioCaptureVolume(int volume);
  public static native int nativeGetAudioCaptureVolume();
  public static native void nativeSetAudioPlayoutVolume(int volume);
  public static native int nativeGetAudioPlayoutVolume();
  public static native void nativeEnableAudioVolumeEvaluation(int intervalMs, boolean enableVad);
  public static native void nativeEnableVoiceEarMonitor(boolean enable);
  public static native void nativeSetVoiceEarMonitorVolume(int volume);
  public static native void nativeEnableFakeAudioSourcePlay(boolean enable);
  public static native void nativeStartScreenCapture(int streamType, ZELKCoreVideoEncParam param, long source, long sink);
  public static native void nativeStopScreenCapture();
  public static native void nativePauseScreenCapture();
  public static native void nativeResumeScreenCapture();
  public static native void nativeSetVoiceCaptureVolume(int volume);
  public static native void nativeSetVoicePitch(double pitch);
  public static native long nativeSetMusicObserver(int musicId, ZELKCoreMusicPlayObserver observer);
  public static native void nativeStartPlayMusic(ZELKCoreAudioMusicParam param);
  public static native void nativeStopPlayMusic(int musicId);
  public static native void nativePausePlayMusic(int musicId);
  public static native void nativeResumePlayMusic(int musicId);
  public static native void nativeSetAllMusicVolume(int volume);
  public static native void nativeSetMusicPublishVolume(int musicId, int volume);
  public static native void nativeSetMusicPlayoutVolume(int musicId, int volume);
  public static native long nativeGetMusicCurrentPosInMS(int musicId);
  public static native long nativeGetMusicDurationInMS(String path);
  public static native void nativeSeekMusicToPosInTime(int musicId, int positionMs);
  public static native void nativeSetMusicPitch(int musicId, float pitch);
  public static native void nativeSetMusicSpeedRate(int musicId, float rate);
  public static native void nativeSetMusicScratchSpeedRate(int musicId, float rate);
  public static native void nativeEnableCustomVideoCapture(int streamType, boolean enable, long source);
  public static native void nativeSendCustomVideoData(int streamType, ZELKCoreVideoFrame frame);
  public static native long nativeCreateVideoSink(VideoSink sink);
}
