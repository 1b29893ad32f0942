# Framework settings and system libraries shared by every build of our code:
# the deliverables (deliverables/CMakeLists.txt) and the fuzz targets (fuzz/).

# Rebuilds of the same sources (the plain, sanitizer and fuzz builds) come from the cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Debian's JUCE leaves zlib, PNG, JPEG, FLAC and Ogg Vorbis to the system.
set(QV_SYSTEM_PACKAGES flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg)

# FFTW is linked statically (Debian's single-precision archive is position-independent):
# its planner keeps global state and is not thread-safe, so inside a host our copy must
# not be the one every other plug-in plans with, and the module must not leave the
# shared library's planner state behind at each unload. The threads add-on stays out.
# Needs PkgConfig, found before this file is included.
pkg_check_modules(QV_FFTW REQUIRED fftw3f)
pkg_get_variable(QV_FFTW_LIBDIR fftw3f libdir)
find_library(QV_FFTW_STATIC NAMES libfftw3f.a HINTS ${QV_FFTW_LIBDIR} REQUIRED NO_DEFAULT_PATH)

# FFTW's transforms run up to a third slower at some alignments of its code
# than at others, and where the archive's code landed in our binaries moved with
# every change to our own code. We link a copy whose code sections start on
# 64-byte boundaries, so the transforms run at the same speed in every build.
set(QV_FFTW_ALIGNED ${CMAKE_BINARY_DIR}/fftw/libfftw3f-aligned.a)
if(NOT EXISTS ${QV_FFTW_ALIGNED} OR ${QV_FFTW_STATIC} IS_NEWER_THAN ${QV_FFTW_ALIGNED})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fftw)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --set-section-alignment .text=64 ${QV_FFTW_STATIC} ${QV_FFTW_ALIGNED}
                    RESULT_VARIABLE QV_FFTW_ALIGN_RESULT)
    if(NOT QV_FFTW_ALIGN_RESULT EQUAL 0)
        message(FATAL_ERROR "objcopy could not align FFTW's archive (${QV_FFTW_ALIGN_RESULT})")
    endif()
endif()

if(NOT TARGET QuillvaneFFTW)
    add_library(QuillvaneFFTW STATIC IMPORTED GLOBAL)
    set_target_properties(QuillvaneFFTW PROPERTIES
        IMPORTED_LOCATION "${QV_FFTW_ALIGNED}"
        INTERFACE_INCLUDE_DIRECTORIES "${QV_FFTW_INCLUDE_DIRS}"
        INTERFACE_LINK_LIBRARIES m)
endif()

set(QV_JUCE_SETTINGS
    JUCE_APPLICATION_NAME_STRING="QUILLVANE"
    JUCE_APPLICATION_VERSION_STRING="0.2.23"
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

# Our own processor and editor sources: the engine's parts live in processor/engine.
function(quillvane_shared_sources root out)
    file(GLOB sources CONFIGURE_DEPENDS
        ${root}/processor/*.cpp
        ${root}/processor/engine/*.cpp
        ${root}/editor/*.cpp)
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The engine's per-bin and per-sample loops vectorise only when the compiler may
# ignore floating-point traps and errno, which nothing there reads. Every file
# of the engine gets these flags, listed by its folder and name, and so does the output
# limiter, whose gain curve is such a loop.
function(quillvane_spectral_engine_options root)
    file(GLOB engineSources CONFIGURE_DEPENDS ${root}/processor/engine/*.cpp ${root}/processor/SpectralEngine*.cpp)
    set_source_files_properties(${root}/processor/OutputLimiter.cpp
                                ${engineSources} PROPERTIES
        COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU,Clang>:-fno-trapping-math;-fno-math-errno>")
endfunction()
