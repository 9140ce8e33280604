# The JDK of the javac found: its jni.h and libjvm (JNI_INCLUDE_DIRS,
# JAVA_JVM_LIBRARY). Included wherever those are needed; finding twice costs
# nothing.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
get_filename_component(_zelk_javac ${Java_JAVAC_EXECUTABLE} REALPATH)
get_filename_component(_zelk_jdk ${_zelk_javac} DIRECTORY)
get_filename_component(_zelk_jdk ${_zelk_jdk} DIRECTORY)
set(JAVA_HOME ${_zelk_jdk})
find_package(JNI REQUIRED)
