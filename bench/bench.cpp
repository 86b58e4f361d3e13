// Sonelle against the reference extractor, side by side in one run:
//   sonelle-bench [--runs N] [--sources 1,20,cd,720p,surround,120] [--tones all|none]
//   sonelle-bench --failures N    memory over N failed attempts in one process
// Sources are made once with ffmpeg into bench/cache: long tracks for speed and
// memory, and 30-second tones for fidelity (a residual after removing the tone
// shows the resampler's noise; a tone above 22.05 kHz must vanish, not fold back).
// Each timed figure is the median of N runs; each run is a child process, so its
// CPU time and peak memory are its own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <vlc/vlc.h>

#include "ConversionState.h"
#include "EngineSetup.h"
#include "GuardedText.h"
#include "WavFile.h"

namespace {

// Main appends ":duration=N" in seconds to this text and to each video text, so both must end
// where another lavfi option can follow: one minute gives
// "sine=frequency=1000:sample_rate=48000:duration=60".
const char* const kAudio48 = "sine=frequency=1000:sample_rate=48000";
const char* const kSmallVideo = "color=size=64x48:rate=5";

// A long source for speed and memory: a 1 kHz tone and a picture.
struct Source {
    // Matched whole against the comma-separated --sources list. The closing memory comparison
    // looks up "1" and "120" by name, so renaming either drops that line.
    const char* key;
    // The name in the cache. Make only checks that it exists, so a changed recipe needs a new name
    // or the old file removed.
    const char* file;
    // Serves twice: as the duration asked of ffmpeg, and as the sound length subtracted from each
    // WAV's length.
    int minutes;
    const char* audio;  // ffmpeg lavfi inputs
    const char* video;
    const char* make;   // ffmpeg options after the inputs
};

// "cd" is already at the output's 44.1 kHz, so against "20" it shows what resampling costs;
// "surround" adds a downmix to stereo. The constant-rate options pad the easy 720p picture to a
// real 3 Mbit/s, about 450 MB over 20 minutes.
const Source kSources[] = {
    {"1", "aac48-1min.mp4", 1, kAudio48, kSmallVideo, "-c:a aac -ac 2 -c:v mpeg4 -s 64x48 -r 5"},
    {"20", "aac48-20min.mp4", 20, kAudio48, kSmallVideo, "-c:a aac -ac 2 -c:v mpeg4 -s 64x48 -r 5"},
    {"cd", "aac44-20min.mp4", 20, "sine=frequency=1000:sample_rate=44100", kSmallVideo,
     "-c:a aac -ac 2 -c:v mpeg4 -s 64x48 -r 5"},
    {"720p", "h264-720p-20min.mp4", 20, kAudio48, "testsrc2=size=1280x720:rate=25",
     "-c:a aac -ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -b:v 3M -maxrate 3M -bufsize 6M "
     "-x264-params nal-hrd=cbr"},
    {"surround", "aac48-51-20min.mp4", 20, kAudio48, kSmallVideo,
     "-c:a aac -af aformat=channel_layouts=5.1 -c:v mpeg4 -s 64x48 -r 5"},
    {"120", "aac48-120min.mp4", 120, kAudio48, kSmallVideo, "-c:a aac -ac 2 -c:v mpeg4 -s 64x48 -r 5"},
};

// A 30-second 48 kHz stereo tone for fidelity; amplitude 1 is full scale. A
// tone with `picture` also has a small video track, as a camera's file has.
struct Tone {
    // Only a label in the table: --tones takes all of them or none.
    const char* key;
    const char* file;
    // Both go into the generating expression, and hertz also tells FitTone where to look. As
    // levels, 0.7 is about -3.1 dB, 0.5 about -6 dB and 0.01 is -40 dB.
    double hertz, amplitude;
    const char* codec;
    bool picture;
};

const char* const kFlac = "-c:a flac -sample_fmt s32";  // 24-bit: lossless, below the output's own noise
const char* const kAac = "-c:a aac -b:a 192k";
const char* const kMovVideo = "-c:v mpeg4 -s 64x48 -r 5";
const Tone kTones[] = {
    {"aac-loud", "aac-loud-1k.m4a", 1000, 0.7, kAac, false},
    {"aac-quiet", "aac-quiet-1k.m4a", 1000, 0.01, kAac, false},
    {"flac-loud", "flac-loud-1k.flac", 1000, 0.7, kFlac, false},
    {"flac-quiet", "flac-quiet-1k.flac", 1000, 0.01, kFlac, false},
    {"flac-15k", "flac-15k.flac", 15000, 0.5, kFlac, false},
    {"flac-20k", "flac-20k.flac", 20000, 0.5, kFlac, false},
    {"flac-23k", "flac-23k.flac", 23000, 0.5, kFlac, false},
    {"pcm16-wav", "pcm16-1k.wav", 1000, 0.7, "-c:a pcm_s16le", false},
    {"pcm16-mov", "pcm16-1k.mov", 1000, 0.7, "-c:a pcm_s16le", true},
    {"pcm24-mov", "pcm24-1k.mov", 1000, 0.7, "-c:a pcm_s24le", true},
    {"pcm16-mkv", "pcm16-1k.mkv", 1000, 0.7, "-c:a pcm_s16le", false},
    {"ac3", "ac3-1k.mkv", 1000, 0.7, "-c:a ac3 -b:a 448k", false},
    {"opus", "opus-1k.mkv", 1000, 0.7, "-c:a libopus -b:a 192k", false},
};
// FitTone reads from second 5 to second 15, so a tone must last at least that long in the WAV.
constexpr int kToneSeconds = 30;

// A steady clock with an arbitrary zero: only differences mean anything, and a change of the
// system time does not disturb them.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts the calling thread alone. In ConvertChild that is the polling loop, without the engine's
// own threads.
double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One conversion through Sonelle's own engine set-up, watched like the worker
// watches it but without its five-second floor. Prints "seconds loop-cpu new-seconds".
int ConvertChild(const char* source, const char* output, bool sleepZero) {
    GuardedText escaped(600), chain(500);
    if (!FormatChain(output, escaped, chain)) return 2;
    // Holds the starting moment first, then the time the engine's creation took. It is reported
    // apart and is not part of "seconds", whose clock starts just before play.
    double created = Now();
    libvlc_instance_t* engine = NewEngine(chain.storage);
    created = Now() - created;
    libvlc_media_player_t* player = engine ? libvlc_media_player_new(engine) : nullptr;
    libvlc_media_t* media = engine ? libvlc_media_new_path(engine, source) : nullptr;
    if (!player || !media) return 2;
    AttachChain(media, chain.storage);
    libvlc_media_player_set_media(player, media);
    double start = Now(), cpu0 = ThreadCpu();
    libvlc_media_player_play(player);
    // The engine may say "not playing" before it has begun: wait for it to begin.
    while (!libvlc_media_player_is_playing(player) && Now() - start < 5) Sleep(sleepZero ? 0 : 10);
    while (libvlc_media_player_is_playing(player)) Sleep(sleepZero ? 0 : 10);
    // Read before the stop, so the figure covers the play call and the two waiting loops only.
    double cpu = ThreadCpu() - cpu0;
    // The WAV's sizes are written during the stop, so the end time is taken after it: the figure
    // runs to a finished file.
    libvlc_media_player_stop(player);
    double seconds = Now() - start;
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    libvlc_release(engine);
    std::printf("%f %f %f\n", seconds, cpu, created);
    return 0;
}

// The second field of statm is the resident size in pages. With 4096-byte pages the factor is 4,
// so 1000 pages give 4000 KiB; an unreadable file gives 0.
long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Reads the status file line by line until one matches "Threads: N"; 0 when none does.
long Threads() {
    long threads = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "Threads: %ld", &threads) == 1) break;
        }
        std::fclose(f);
    }
    return threads;
}

// Failed attempts in one process, each set up and torn down as the program
// does (ReleasePlayerAndEngine), on a source without sound. With `keepMedia`
// the media is left unreleased, as it once was: the reference. Prints the
// resident memory after the first attempt and after the last, in KiB.
int FailuresChild(const char* source, const char* output, int attempts, bool keepMedia) {
    GuardedText escaped(600), chain(500);
    if (!FormatChain(output, escaped, chain)) return 2;
    long first = 0, firstThreads = 0;
    for (int i = 0; i < attempts; ++i) {
        // The handles go into the shared record, not into locals, because ReleasePlayerAndEngine
        // takes them from there.
        g_conversion.engine = NewEngine(chain.storage);
        if (!g_conversion.engine) return 2;
        g_conversion.player = libvlc_media_player_new(g_conversion.engine);
        g_conversion.media = libvlc_media_new_path(g_conversion.engine, source);
        AttachChain(g_conversion.media, chain.storage);
        libvlc_media_player_set_media(g_conversion.player, g_conversion.media);
        libvlc_media_player_play(g_conversion.player);
        // A source without sound may never be reported as playing, so the wait for a beginning is
        // limited to one second per attempt.
        const double start = Now();
        while (!libvlc_media_player_is_playing(g_conversion.player) && Now() - start < 1) Sleep(10);
        while (libvlc_media_player_is_playing(g_conversion.player)) Sleep(10);
        libvlc_media_player_stop(g_conversion.player);
        // ReleasePlayerAndEngine skips a null media. The media still holds its reference to the
        // instance, so the engine of this attempt stays alive with it.
        if (keepMedia) g_conversion.media = nullptr;  // never released
        ReleasePlayerAndEngine();
        // The baseline is taken after one whole attempt, so what the engine loads once per process
        // is already in it and only growth from repetition shows.
        if (i == 0) first = ResidentKiB(), firstThreads = Threads();
    }
    // The memory pair comes first, then the thread pair; main's sscanf reads them in this order.
    std::printf("%ld %ld %ld %ld\n", first, ResidentKiB(), firstThreads, Threads());
    return 0;
}

struct Run {
    double seconds = 0, cpu = 0;
    // Linux gives ru_maxrss in KiB; main divides by 1024 for its MiB columns.
    long peakKiB = 0;
    // Standard output only. Child sends standard error to /dev/null, so engine messages cannot mix
    // with the figures parsed from here.
    std::string out;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs argv in a child: its wall time, CPU time, peak memory and what it printed.
Run Child(const std::vector<std::string>& args) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) std::exit(1);
    double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Looks the program up in PATH when its name has no slash, which is how plain "ffmpeg" is
        // found.
        execvp(argv[0], argv.data());
        // Reached only when the program could not be started. _exit skips the stdio flush, which
        // would print the parent's buffered output a second time from this copy.
        _exit(127);
    }
    // The parent's copy of the write end must go: while it is open, read never reports the end and
    // the loop below would wait for ever.
    close(pipeFd[1]);
    Run run;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    // Waits only after the pipe is drained, since a child blocked on a full pipe would never end.
    // wait4 gives the usage of this one child, where getrusage would mix in the earlier ones.
    wait4(pid, &status, 0, &usage);
    // Spans process start to exit. Main uses it for the reference alone; Sonelle's times are the
    // ones its child measures and prints.
    run.seconds = Now() - start;
    run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// Asks for 16-bit stereo at 44.1 kHz, the layout that WavSamples and FitTone count on, and drops
// the picture. -y lets each run overwrite the WAV of the one before.
Run Reference(const std::string& source, const std::string& output) {
    return Child({"ffmpeg", "-v", "error", "-y", "-i", source, "-vn", "-acodec", "pcm_s16le", "-ar", "44100", "-ac", "2",
                  output});
}

// Takes a copy, so the caller's order is kept. An even count gives the upper of the middle two: 1,
// 2, 3, 4 gives 3. No values give 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Makes `file` in `folder` with ffmpeg unless it is there; an interrupted run
// leaves only a hidden part behind.
bool Make(const std::string& command, const std::string& folder, const std::string& file) {
    // The part's name keeps the file's ending, from which ffmpeg chooses the container. It lies in
    // the same folder, so the mv is a plain rename and the final name appears only once ffmpeg has
    // succeeded.
    std::string path = folder + "/" + file, part = folder + "/.part-" + file;
    if (Exists(path)) return true;
    std::printf("making %s\n", path.c_str());
    // Shows the line before ffmpeg starts, as making a long source can take a while.
    std::fflush(stdout);
    return std::system(("ffmpeg -v error -y " + command + " '" + part + "' && mv '" + part + "' '" + path + "'")
                           .c_str()) == 0;
}

// ---- reading the WAVs, through the program's own reader ------------------------------

double WavSeconds(const std::string& path) { return ReadWavFile(path.c_str()).Seconds(); }

// The interleaved 16-bit stereo samples of a WAV's data chunk; empty when there are none.
std::vector<std::int16_t> WavSamples(const std::string& path) {
    const WavFileInfo wav = ReadWavFile(path.c_str());
    if (wav.verdict != WavVerdict::Complete) return {};
    std::ifstream in(path, std::ios::binary);
    // The samples start where the reader found the data chunk, not at a fixed header size.
    in.seekg(static_cast<std::streamoff>(wav.dataOffset));
    std::vector<std::int16_t> samples(wav.frames * 2);
    // One frame is two samples of two bytes, so 44100 frames are 88200 samples and 176400 bytes.
    // They are taken as they lie, which needs a little-endian machine, as WAV samples are
    // little-endian.
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    return samples;
}

// ---- fidelity -----------------------------------------------------------------------

struct Fit {
    double toneDb = 0, restDb = 0;  // both against a full-scale sine
};

// A least-squares fit of a sine at `hertz` to the left channel over ten seconds
// from 5 s: the tone's level, and the level of everything else. A tone above
// 22.05 kHz is looked for where it would fold back to.
Fit FitTone(const std::vector<std::int16_t>& samples, double hertz) {
    // Mirrors the tone at half the output rate: 23000 becomes 21100.
    if (hertz > 22050) hertz = 44100 - hertz;
    // Counted in frames: 220500 are skipped and 441000 used. Ten seconds hold a whole number of
    // periods of any tone given in whole hertz.
    const std::size_t from = 5 * 44100, n = 10 * 44100;
    // Returned as it is when the WAV has fewer than 15 seconds, that is 1323000 interleaved
    // samples. PrintDb shows it as "silent".
    Fit fit{-999, -999};
    if (samples.size() < 2 * (from + n)) return fit;
    // Counts from the start of the window, not of the file. The phase is free because a sine and a
    // cosine are fitted together.
    auto angle = [&](std::size_t i) { return 2 * M_PI * hertz * static_cast<double>(i) / 44100.0; };
    // The sums of the two normal equations: a*ss + b*sc = xs and a*sc + b*cc = xc.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The doubled index steps over the right channel, which is never looked at.
        double s = std::sin(angle(i)), c = std::cos(angle(i)), x = samples[2 * (from + i)];
        ss += s * s, cc += c * c, sc += s * c, xs += x * s, xc += x * c;
    }
    // Solves the pair by Cramer's rule. Over whole periods ss and cc are each about n/2 and sc
    // about 0, so a is close to 2*xs/n. A tone at 0 or 22050 Hz would make the sine vanish and det
    // with it.
    double det = ss * cc - sc * sc, a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    // A second pass sums the squares of what the fitted tone leaves: noise, harmonics, any offset
    // and any other tone.
    double err = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double e = samples[2 * (from + i)] - a * std::sin(angle(i)) - b * std::cos(angle(i));
        err += e * e;
    }
    // The floor stands in for the minus infinity that the logarithm of zero gives for digital
    // silence.
    const double full = 32767.0, floorDb = -200;
    // The length of (a, b) is the tone's amplitude whatever its phase.
    fit.toneDb = std::max(floorDb, 20 * std::log10(std::hypot(a, b) / full));
    // Compares mean squares, hence 10 and not 20, and full*full/2 is the mean square of a
    // full-scale sine. Rounding to 16 bits alone, a mean square of 1/12, comes out near -98 dB.
    fit.restDb = std::max(floorDb, 10 * std::log10(err / static_cast<double>(n) / (full * full / 2)));
    return fit;
}

void PrintDb(double db) {
    // Takes in both FitTone's floor of -200 and its -999 for too short a WAV; the frames column
    // tells the two apart.
    if (db <= -200) std::printf(" %8s", "silent");
    else std::printf(" %8.2f", db);
}

void FidelityTable(const std::string& self, const std::string& cache, const std::string& scratch) {
    // All tones are made before the header is printed, so no "making" line lands inside the table.
    for (const Tone& t : kTones) {
        char wave[160];
        // The bar separates the two channels, which carry the same sine, so fitting the left one
        // is enough. The 48 kHz rate makes both converters resample.
        std::snprintf(wave, sizeof wave, "aevalsrc=%g*sin(2*PI*%g*t)|%g*sin(2*PI*%g*t):s=48000:d=%d", t.amplitude,
                      t.hertz, t.amplitude, t.hertz, kToneSeconds);
        std::string inputs = std::string("-f lavfi -i '") + wave + "'";
        // The picture gets the sound's duration; the lavfi colour source would otherwise never
        // end.
        if (t.picture) inputs += std::string(" -f lavfi -i ") + kSmallVideo + ":duration=" + std::to_string(kToneSeconds);
        if (!Make(inputs + " " + t.codec + (t.picture ? std::string(" ") + kMovVideo : ""), cache, t.file)) std::exit(1);
    }
    std::printf("\n%-11s %6s %9s %7s %9s %7s %8s %8s %8s %8s\n", "tone", "Hz", "ours-src", "frames", "ref-src",
                "frames", "ours dB", "ref dB", "ours res", "ref res");
    for (const Tone& t : kTones) {
        std::string path = cache + "/" + t.file;
        std::string oursWav = scratch + "/tone-ours.wav", refWav = scratch + "/tone-ref.wav";
        Child({self, "--child", path, oursWav, "sleep10"});
        Reference(path, refWav);
        Fit ours = FitTone(WavSamples(oursWav), t.hertz), ref = FitTone(WavSamples(refWav), t.hertz);
        // The length against the sound, in seconds and in the WAV's sample frames.
        const long long sound = static_cast<long long>(kToneSeconds) * 44100;
        // The WAV's frames beyond the sound: 1324000 give +1000, shown as +0.023 s. A WAV that is
        // not complete gives -1323000, as if it held nothing.
        const auto frames = [&](const std::string& wav) {
            const WavFileInfo info = ReadWavFile(wav.c_str());
            return info.verdict == WavVerdict::Complete ? static_cast<long long>(info.frames) - sound : -sound;
        };
        const long long oursFrames = frames(oursWav), refFrames = frames(refWav);
        std::printf("%-11s %6.0f %+9.3f %+7lld %+9.3f %+7lld", t.key, t.hertz, oursFrames / 44100.0, oursFrames,
                    refFrames / 44100.0, refFrames);
        PrintDb(ours.toneDb), PrintDb(ref.toneDb), PrintDb(ours.restDb), PrintDb(ref.restDb);
        std::printf("\n");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    UseOwnEnginePlugins();  // as the program does, before any thread
    // The two child modes come first: Child starts this same program again with them, and their
    // exact argument counts keep them apart from the options below.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        return ConvertChild(argv[2], argv[3], std::strcmp(argv[4], "sleep0") == 0);
    }
    if (argc == 6 && std::strcmp(argv[1], "--failures-child") == 0) {
        return FailuresChild(argv[2], argv[3], std::atoi(argv[4]), std::strcmp(argv[5], "keep") == 0);
    }
    if (argc == 3 && std::strcmp(argv[1], "--failures") == 0) {
        // Memory over failed attempts in one window: what the last left behind.
        const int attempts = std::max(2, std::atoi(argv[2]));
        const std::string scratch = "/tmp/sonelle-bench-" + std::to_string(getpid());
        mkdir(scratch.c_str(), 0755);
        const std::string source = scratch + "/notes.txt";
        std::FILE* text = std::fopen(source.c_str(), "w");
        if (!text) return 1;
        std::fputs("not a video\n", text);
        std::fclose(text);
        // The zeros stay when a child prints nothing, and the ratio below is then given as 0
        // instead of dividing by zero.
        long first[2] = {}, last[2] = {}, firstThreads[2] = {}, lastThreads[2] = {};
        const char* modes[2] = {"release", "keep"};
        // Each mode runs in its own process, so what "keep" holds on to cannot weigh on the
        // other's figures.
        for (int m = 0; m < 2; ++m) {
            Run r = Child({argv[0], "--failures-child", source, scratch + "/out.wav", std::to_string(attempts), modes[m]});
            std::sscanf(r.out.c_str(), "%ld %ld %ld %ld", &first[m], &last[m], &firstThreads[m], &lastThreads[m]);
        }
        std::system(("rm -rf '" + scratch + "'").c_str());
        std::printf("%d failed attempts in one process: resident memory after the last against after the first\n",
                    attempts);
        for (int m = 0; m < 2; ++m) {
            std::printf("  %-38s %6ld KiB -> %6ld KiB, ratio %.3f; threads %ld -> %ld\n",
                        m == 0 ? "media released (the program):" : "media kept (reference, the old way):", first[m],
                        last[m], first[m] ? static_cast<double>(last[m]) / first[m] : 0.0, firstThreads[m],
                        lastThreads[m]);
        }
        return 0;
    }
    int runs = 3;
    std::string wanted = "1,20,cd,720p,surround,120", tones = "all";
    // Options come in pairs: a last one without its value is ignored, and an unknown one is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        // At least one run, so that each median has a value to take.
        if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--sources")) wanted = argv[i + 1];
        if (!std::strcmp(argv[i], "--tones")) tones = argv[i + 1];
    }
    std::string self = argv[0];
    std::string cache = std::string(SONELLE_BENCH_DIR) + "/cache";
    mkdir(cache.c_str(), 0755);
    std::string scratch = "/tmp/sonelle-bench-" + std::to_string(getpid());
    mkdir(scratch.c_str(), 0755);

    // One row of the second table, kept until the speed table is complete: peaks in MiB, then each
    // WAV's length minus the sound in seconds.
    struct Memory {
        std::string key;
        double peak, refPeak, oursSrc, refSrc;
    };
    std::vector<Memory> memory;
    std::printf("%-9s %8s %8s %6s %8s %8s %8s %8s %6s %8s %7s %9s\n", "source", "ours s", "ref s", "ratio", "cpu s",
                "10ms s", "10ms cpu", "ref cpu", "cpu x", "loop cpu", "new s", "program s");
    for (const Source& src : kSources) {
        // The added commas make the match whole: without them "1" would also be found inside
        // "120".
        if (("," + wanted + ",").find(std::string(",") + src.key + ",") == std::string::npos) continue;
        std::string path = cache + "/" + src.file, duration = ":duration=" + std::to_string(src.minutes * 60);
        if (!Make(std::string("-f lavfi -i ") + src.audio + duration + " -f lavfi -i " + src.video + duration + " " +
                      src.make,
                  cache, src.file)) {
            return 1;
        }
        // One list per column, one entry per run. Each median is taken on its own, so the figures
        // of a row may come from different runs.
        std::vector<double> ours, ref, cpu, slow, slowCpu, refCpu, loop, created, peak, refPeak, program;
        std::string oursWav = scratch + "/ours.wav", refWav = scratch + "/ref.wav";
        // Each round runs all the conversions in turn, so a slow spell of the machine does not
        // fall on one side only.
        for (int r = 0; r < runs; ++r) {
            double seconds = 0, loopCpu = 0, newSeconds = 0;
            // Polls with Sleep(0) as the worker does. The peak memory and the WAV whose length is
            // checked come from this run, not from the slower polling one.
            Run o = Child({self, "--child", path, oursWav, "sleep0"});
            std::sscanf(o.out.c_str(), "%lf %lf %lf", &seconds, &loopCpu, &newSeconds);
            ours.push_back(seconds), cpu.push_back(o.cpu), loop.push_back(loopCpu), created.push_back(newSeconds);
            peak.push_back(static_cast<double>(o.peakKiB) / 1024.0);
            Run s = Child({self, "--child", path, scratch + "/slow.wav", "sleep10"});
            std::sscanf(s.out.c_str(), "%lf", &seconds);
            slow.push_back(seconds), slowCpu.push_back(s.cpu);
            Run f = Reference(path, refWav);
            ref.push_back(f.seconds), refCpu.push_back(f.cpu);
            refPeak.push_back(static_cast<double>(f.peakKiB) / 1024.0);
            Run p = Child({std::string(SONELLE_BENCH_DIR) + "/program-time", SONELLE_PROGRAM, path});
            program.push_back(std::atof(p.out.c_str()));
        }
        // Both ratios divide medians. The CPU ratio uses the 10 ms run, so the busy polling loop
        // does not count against the engine.
        std::printf("%-9s %8.2f %8.2f %6.2f %8.2f %8.2f %8.2f %8.2f %6.2f %8.2f %7.3f %9.2f\n", src.key, Median(ours),
                    Median(ref), Median(ours) / Median(ref), Median(cpu), Median(slow), Median(slowCpu),
                    Median(refCpu), Median(slowCpu) / Median(refCpu), Median(loop), Median(created),
                    Median(program));
        std::fflush(stdout);
        const double sound = src.minutes * 60.0;
        // Each run overwrites the WAVs, so the lengths are those of the last one.
        memory.push_back({src.key, Median(peak), Median(refPeak), WavSeconds(oursWav) - sound,
                          WavSeconds(refWav) - sound});
    }
    // Stays empty when --sources names no known key, which leaves the tones to run alone.
    if (!memory.empty()) {
        std::printf("\n%-9s %8s %8s %6s %9s %9s\n", "source", "peak MiB", "ref MiB", "ratio", "ours-src", "ref-src");
        for (const Memory& m : memory) {
            std::printf("%-9s %8.1f %8.1f %6.2f %+9.3f %+9.3f\n", m.key.c_str(), m.peak, m.refPeak,
                        m.peak / m.refPeak, m.oursSrc, m.refSrc);
        }
        // Null when that source was not run. The pointer goes into the list, so nothing may be
        // added to it while the pointer is in use.
        auto row = [&](const char* key) {
            auto at = std::find_if(memory.begin(), memory.end(), [&](const Memory& m) { return m.key == key; });
            return at == memory.end() ? nullptr : &*at;
        };
        // Printed only when both sources ran. A ratio near 1 means that peak memory does not grow
        // with the length of the video.
        if (const Memory *shortest = row("1"), *longest = row("120"); shortest && longest) {
            std::printf("peak memory, 120 min against 1 min: ours %.2f, reference %.2f\n",
                        longest->peak / shortest->peak, longest->refPeak / shortest->refPeak);
        }
    }
    if (tones != "none") FidelityTable(self, cache, scratch);
    std::system(("rm -rf '" + scratch + "'").c_str());
    std::printf(
        "\nours s: play to complete WAV through Sonelle's engine set-up, polling with Sleep(0); cpu s: that\n"
        "whole process's CPU time (the polling loop's included); 10ms s, 10ms cpu: the same, polling every 10 ms\n"
        "ref s, ref cpu: ffmpeg -i SRC -vn -acodec pcm_s16le -ar 44100 -ac 2, the whole process\n"
        "ratio = ours s / ref s; cpu x = 10ms cpu / ref cpu; loop cpu: CPU seconds of the Sleep(0) polling loop\n"
        "new s: libvlc_new; program s: the whole program, from Open in the file dialog to its exit\n"
        "(its five-second floor included); medians of %d runs\n"
        "peak MiB, ref MiB: each conversion process's peak resident memory; *-src: WAV length minus the sound, s;\n"
        "frames: the same in sample frames at 44.1 kHz (a WAV that is not complete counts as empty)\n"
        "tones: 30 s at 48 kHz, loud -3 dBFS, quiet -40 dBFS, high -6 dBFS, the rest -3 dBFS; the MOV ones with a\n"
        "small picture; dB: the tone's level in the WAV\n"
        "(23 kHz: at 21.1 kHz, where it would fold back); res: everything but the tone, dBFS\n",
        runs);
    return 0;
}
