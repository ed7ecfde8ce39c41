// Sanitizer settings for a test program that runs the real media pipeline (GStreamer, GLib, Xlib, PulseAudio,
// codecs).
// Add this file to the program's own sources: the sanitizers read these hooks from the executable, so they
// cannot come from a static library that nothing references.
// Leaks inside the libraries the pipeline runs on, not in its use of them; read by LeakSanitizer in checked builds.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\n"                // GLib's allocations while it is loaded
         "leak:libgstximagesrc.so\n"      // ximagesrc never frees its display name
         "leak:libx264.so\n";             // x264's parameter strings when its encoder fails to open
}
// GStreamer, GLib and the plugins are built without ThreadSanitizer: their own atomics and locking are invisible
// to it, so what they touch shows as races. The pipeline's own threads and locks stay checked.
extern "C" const char* __tsan_default_suppressions() {
  return
      "called_from_lib:libglib-2.0.so\n"
      "called_from_lib:libgobject-2.0.so\n"
      "called_from_lib:libgio-2.0.so\n"
      "called_from_lib:libgstreamer-1.0.so\n"
      "called_from_lib:libgstbase-1.0.so\n"
      "called_from_lib:libgstvideo-1.0.so\n"
      "called_from_lib:libgstaudio-1.0.so\n"
      "called_from_lib:libgstrtp-1.0.so\n"
      "called_from_lib:libgstapp-1.0.so\n"
      "called_from_lib:libgstximagesrc.so\n"
      "called_from_lib:libgstx264.so\n"
      "called_from_lib:libgstrtp.so\n"
      "called_from_lib:libgstudp.so\n"
      "called_from_lib:libgstcoreelements.so\n"
      "called_from_lib:libgstvideoconvertscale.so\n"
      "called_from_lib:libgstlibav.so\n"
      "called_from_lib:libgstapp.so\n"
      "called_from_lib:libgstpulseaudio.so\n"
      "called_from_lib:libgstopus.so\n"
      "called_from_lib:libgstaudioconvert.so\n"
      "called_from_lib:libgstaudioresample.so\n"
      "called_from_lib:libgstaudiotestsrc.so\n"
      "called_from_lib:libopus.so\n"
      "called_from_lib:libpulse.so\n"  // libpulse's mainloop threads share its I/O buffers under its own locks
      "called_from_lib:libpulsecommon\n"
      "race:libpulse\n"
      "called_from_lib:libx264.so\n"
      "called_from_lib:libavcodec.so\n"
      "called_from_lib:libavutil.so\n"
      "called_from_lib:liborc-0.4.so\n"
      "race:liborc\n"
      "called_from_lib:libX11.so\n"  // ximagesrc's own connection, locked inside Xlib and xcb
      "race:libX11.so\n"
      "called_from_lib:libxcb.so\n"
      "race:libxcb.so\n"
      "called_from_lib:libXext.so\n"
      "called_from_lib:libXfixes.so\n"
      "called_from_lib:libXdamage.so\n"
      "race:libX\n"
      "race:libg\n"
      "race:libx264.so\n"
      "race:libav\n"
      "deadlock:libg\n";
}
// GLib's mutexes lock through futexes but may unlock through pthread calls, which ThreadSanitizer misreads.
extern "C" const char* __tsan_default_options() { return "report_mutex_bugs=0"; }
// The libraries are built without frame pointers: only the slow unwinder sees the frames named above.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
