// Sonelle against the reference extractor, side by side in one run:
//   sonelle-bench [--runs N] [--sources 1,20,120,cd,surround]
// Sources are made once with ffmpeg into bench/cache (1 kHz tones, so that the
// residual after removing the tone shows the resampler's noise). Each figure is
// the median of N runs; each run is a child process so its peak memory is its own.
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
#include "GuardedText.h"
#include "WavFile.h"

namespace {

struct Source {
    const char* key;
    const char* file;
    int minutes;
    const char* make;  // ffmpeg options after the inputs
    int rate, channels;
};

const Source kSources[] = {
    {"1", "aac48-1min.mp4", 1, "-c:a aac -ac 2 -c:v mpeg4 -s 64x48 -r 5", 48000, 2},
    {"20", "aac48-20min.mp4", 20, "-c:a aac -ac 2 -c:v mpeg4 -s 64x48 -r 5", 48000, 2},
    {"120", "aac48-120min.mp4", 120, "-c:a aac -ac 2 -c:v mpeg4 -s 64x48 -r 5", 48000, 2},
    {"cd", "aac44-20min.mp4", 20, "-c:a aac -ac 2 -c:v mpeg4 -s 64x48 -r 5", 44100, 2},
    {"surround", "aac48-51-20min.mp4", 20, "-c:a aac -af aformat=channel_layouts=5.1 -c:v mpeg4 -s 64x48 -r 5", 48000,
     6},
};

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One conversion through Sonelle's own engine set-up, watched like the worker
// watches it but without its five-second floor. Prints "seconds loop-cpu".
int ConvertChild(const char* source, const char* output, bool sleepZero) {
    GuardedText escaped(600), chain(500);
    if (!FormatChain(output, escaped, chain)) return 2;
    libvlc_instance_t* engine = NewEngine(chain.storage);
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
    double cpu = ThreadCpu() - cpu0;
    libvlc_media_player_stop(player);
    double seconds = Now() - start;
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    libvlc_release(engine);
    std::printf("%f %f\n", seconds, cpu);
    return 0;
}

struct Run {
    double seconds = 0, loopCpu = 0;
    long peakKiB = 0;
};

// Runs argv in a child; its wall time and peak memory, and what it printed.
Run Child(const std::vector<std::string>& args, std::string* out = nullptr) {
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
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = Now() - start;
    run.peakKiB = usage.ru_maxrss;
    if (out) *out = text;
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double WavSeconds(const std::string& path) {
    return ReadWavFile(path.c_str()).Seconds();
}

// How far the left channel is from a pure 1 kHz tone, over ten seconds from 5 s:
// the residual after a least-squares fit of the tone, in dB below the signal.
double ToneResidualDb(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::size_t data = head.find("data");
    if (data == std::string::npos) return 0;
    in.clear();
    in.seekg(static_cast<std::streamoff>(data + 8 + 5 * 44100 * 4));
    std::vector<std::int16_t> frames(10 * 44100 * 2);
    in.read(reinterpret_cast<char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
    const std::size_t n = static_cast<std::size_t>(in.gcount()) / 4;
    if (n < 44100) return 0;
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double t = 2 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0, s = std::sin(t), c = std::cos(t);
        double x = frames[2 * i];
        ss += s * s, cc += c * c, sc += s * c, xs += x * s, xc += x * c;
    }
    double det = ss * cc - sc * sc, a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double err = 0, total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double t = 2 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0;
        double x = frames[2 * i], e = x - a * std::sin(t) - b * std::cos(t);
        err += e * e, total += x * x;
    }
    return total > 0 ? 10 * std::log10(err / total) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        return ConvertChild(argv[2], argv[3], std::strcmp(argv[4], "sleep0") == 0);
    }
    int runs = 3;
    std::string wanted = "1,20,120,cd,surround";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--sources")) wanted = argv[i + 1];
    }
    std::string self = argv[0];
    std::string cache = std::string(SONELLE_BENCH_DIR) + "/cache";
    mkdir(cache.c_str(), 0755);
    std::string scratch = "/tmp/sonelle-bench-" + std::to_string(getpid());
    mkdir(scratch.c_str(), 0755);

    std::printf("%-10s %8s %8s %6s %9s %9s %10s %9s %8s %10s %10s %8s %8s\n", "source", "ours s", "ref s", "ratio",
                "10ms s", "loop cpu", "program s", "peak MiB", "ref MiB", "ours-src", "ref-src", "ours dB", "ref dB");
    double firstPeak = 0, longestPeak = 0, firstRefPeak = 0, longestRefPeak = 0;
    for (const Source& src : kSources) {
        if (("," + wanted + ",").find(std::string(",") + src.key + ",") == std::string::npos) continue;
        std::string path = cache + "/" + src.file;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=" +
                               std::to_string(src.rate) + ":duration=" + std::to_string(src.minutes * 60) +
                               " -f lavfi -i color=size=64x48:rate=5:duration=" + std::to_string(src.minutes * 60) +
                               " " + src.make + " '" + path + "'";
            if (std::system(make.c_str()) != 0) return 1;
        }
        const double sound = src.minutes * 60.0;
        std::vector<double> ours, ref, slow, cpu, peak, refPeak, program;
        std::string oursWav = scratch + "/ours.wav", refWav = scratch + "/ref.wav";
        for (int r = 0; r < runs; ++r) {
            std::string text;
            Run o = Child({self, "--child", path, oursWav, "sleep0"}, &text);
            double seconds = 0, loop = 0;
            std::sscanf(text.c_str(), "%lf %lf", &seconds, &loop);
            ours.push_back(seconds);
            cpu.push_back(loop);
            peak.push_back(static_cast<double>(o.peakKiB) / 1024.0);
            Run s = Child({self, "--child", path, scratch + "/slow.wav", "sleep10"}, &text);
            std::sscanf(text.c_str(), "%lf", &seconds);
            slow.push_back(seconds);
            (void)s;
            Run f = Child({"ffmpeg", "-v", "error", "-y", "-i", path, "-vn", "-acodec", "pcm_s16le", "-ar", "44100",
                           "-ac", "2", refWav});
            ref.push_back(f.seconds);
            refPeak.push_back(static_cast<double>(f.peakKiB) / 1024.0);
            std::string programText;
            Child({std::string(SONELLE_BENCH_DIR) + "/program-time", SONELLE_PROGRAM, path}, &programText);
            program.push_back(std::atof(programText.c_str()));
        }
        if (src.minutes == 1) firstPeak = Median(peak), firstRefPeak = Median(refPeak);
        if (src.minutes == 120) longestPeak = Median(peak), longestRefPeak = Median(refPeak);
        std::printf("%-10s %8.2f %8.2f %6.2f %9.2f %9.2f %10.2f %9.1f %8.1f %+10.3f %+10.3f %8.1f %8.1f\n",
                    src.key, Median(ours), Median(ref), Median(ours) / Median(ref), Median(slow), Median(cpu),
                    Median(program), Median(peak), Median(refPeak),
                    WavSeconds(oursWav) - sound, WavSeconds(refWav) - sound, ToneResidualDb(oursWav),
                    ToneResidualDb(refWav));
        std::fflush(stdout);
    }
    std::system(("rm -rf '" + scratch + "'").c_str());
    if (firstPeak > 0 && longestPeak > 0) {
        std::printf("peak memory, 120 min against 1 min: ours %.2f, reference %.2f\n", longestPeak / firstPeak,
                    longestRefPeak / firstRefPeak);
    }
    std::printf("\nours s: play to complete WAV through Sonelle's engine set-up, polling with Sleep(0)\n"
                "10ms s: the same, polling every 10 ms; loop cpu: CPU seconds of the polling loop\n"
                "program s: the whole program, from Open in the file dialog to its exit (5-second floor included)\n"
                "ref s: ffmpeg -i SRC -vn -acodec pcm_s16le -ar 44100 -ac 2; ratio = ours / ref\n"
                "*-src: WAV length minus the source's sound, seconds; dB: residual after removing the 1 kHz tone\n"
                "medians of %d runs; peak MiB / ref MiB: each conversion process's peak resident memory\n",
                runs);
    return 0;
}
