package org.zelk.webrtc.sdk;

import org.zelk.webrtc.sdk.bean.ZELKCoreVTResultType;

public interface ZELKCoreVTCallbackListener {
  void onVTResult(ZELKCoreVTResultType type, String text, int code, String message);
}
