package zelkbench;

import com.zemtor.VideoFrame;
import com.zemtor.VideoSink;
import java.nio.ByteBuffer;

/** The Java ends of the sink benchmark: both look at one pixel of the last row. */
public final class JavaSinkBench {
  static int touched;

  private JavaSinkBench() {}

  public static VideoSink sink() {
    return frame -> touched += frame.dataY.get(frame.strideY * (frame.height - 1));
  }

  public static void onPlanes(ByteBuffer y, int strideY, ByteBuffer u, int strideU, ByteBuffer v,
      int strideV, int width, int height) {
    touched += y.get(strideY * (height - 1));
  }
}
