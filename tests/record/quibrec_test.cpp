// quibrec over the packed demo: two recordings of the same inputs hand the encoder the same
// frames and samples, a key for a stage reaches that stage, and a short clip comes out of
// ffmpeg with the shape and the lengths it should have.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/record/record.h"

namespace {

// Runs the built recorder as a child process and judges it from outside, by its exit code, its
// standard output and error, and the clip it writes. Tests go through Record or Run, which build a
// quoted shell command and gather what came back in a Result; sscanf and line loops then turn that
// text into numbers and maps. Clips are examined by running ffprobe the same way. The fixture
// gives each test its own temporary directory for the captured stderr and any clip, and removes it
// afterwards.
const std::string kOut = QUIB_OUT_DIR;
const std::string kQuibrec = kOut + "/bin/quibrec";
const std::string kDemo = kOut + "/quib2.exe";

struct Result {
    // Stays -1 when the command could not be started, which matches none of the exit codes the
    // tests expect.
    int code = -1;
    std::string out, err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'. Without the quoting the shell would split
    // "star field" in two and take <esc> as a redirection.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Slurp(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Quibrec : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running.
        if (!std::filesystem::exists(kDemo) || !std::filesystem::exists(kQuibrec))
            GTEST_FAIL() << kDemo << " or " << kQuibrec << " is missing: make pack first";
        // The process id and the test name keep tests running at the same time out of each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() /
               ("quibrec-test-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Result Run(const std::string& program, const std::vector<std::string>& args) {
        std::string cmd = Quote(program);
        for (const std::string& a : args) cmd += " " + Quote(a);
        const std::string errPath = (dir_ / "stderr").string();
        // popen in "r" mode pipes standard output alone, so stderr goes to a file. Each Run
        // overwrites it; a Result holds its own copy.
        cmd += " 2>" + Quote(errPath);
        Result r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        // Output has been read to its end before this waits, so the child cannot hang on a full
        // pipe. The stderr file is complete only once the child has ended, hence it is read
        // afterwards.
        const int status = pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = Slurp(errPath);
        return r;
    }
    Result Record(std::vector<std::string> args) {
        // The demo's path follows the options. The list is taken by value, so the caller's stays
        // unchanged and can be passed again.
        args.push_back(kDemo);
        return Run(kQuibrec, args);
    }

    std::filesystem::path dir_;
};

TEST_F(Quibrec, TwoRecordingsOfTheSameInputsHandOverTheSameFramesAndSamples) {
    const std::vector<std::string> args = {"--keys", "y4~~", "--seconds", "10", "--hash", "--quiet"};
    const Result a = Record(args), b = Record(args);
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(a.out, b.out);

    // Every retrace of the 10 s is a frame, and the sound is exactly as long.
    unsigned long long frames = 0, frameHash = 0, sampleHash = 0;
    size_t samples = 0;
    unsigned rate = 0;
    ASSERT_EQ(std::sscanf(a.out.c_str(), "frames %llu %llx samples %zu %u %llx", &frames, &frameHash, &samples,
                          &rate, &sampleHash),
              5)
        << a.out;
    // At 125875/1796 Hz, 10 s hold 700.86 retraces, so both 700 and 701 pass.
    EXPECT_NEAR(double(frames), 10.0 * record::kFrameRateNum / record::kFrameRateDen, 1.0);
    EXPECT_EQ(rate, 20'000u);
    EXPECT_EQ(samples, record::SamplesForFrames(frames, rate));

    // The music is in it: not the hash of silence.
    record::Hash64 silence;
    // As many silent samples as were recorded, since a different length alone could change the
    // hash.
    silence.Add(std::vector<uint8_t>(samples, record::AudioTimeline::kSilence));
    EXPECT_NE(sampleHash, silence.Value());
}

// The star field ends at Esc; given 1 s into it, the point scenes begin long before the
// 25 s at which they begin on their own.
TEST_F(Quibrec, AStageKeyIsGivenInItsStage) {
    const Result r = Record({"--keys", "y4~~", "--stage-key", "star field", "1", "<esc>", "--seconds", "20", "--hash"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<std::string, double> began;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        int m = 0;
        double s = 0;
        char name[64] = {};
        // A line reading "quibrec: 1:05.5 credits" would give 65.5 s. The scanset takes names with
        // spaces, and 63 characters plus the terminator fill the buffer. Lines of another form are
        // passed over.
        if (std::sscanf(line.c_str(), "quibrec: %d:%lf %63[^\n]", &m, &s, name) == 3) began[name] = m * 60 + s;
    }
    // Asserted before the subtraction, because operator[] would quietly add a missing stage with
    // time 0.
    ASSERT_TRUE(began.count("star field")) << r.err;
    ASSERT_TRUE(began.count("point scenes")) << r.err;
    EXPECT_NEAR(began["point scenes"] - began["star field"], 1.0, 0.5);
}

TEST_F(Quibrec, AShortClipIsH264AndAacOfOneLengthAt4By3) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg (tools/setup.sh installs it)";
    const std::string clip = (dir_ / "clip.mp4").string();
    const Result r = Record({"--keys", "y4~~", "--seconds", "3", "--preset", "ultrafast", "--hash", "--quiet", "-o", clip});
    ASSERT_EQ(r.code, 0) << r.err;
    unsigned long long frames = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "frames %llu", &frames), 1);

    // nw=1 drops the section wrappers, so only the keys themselves show where a stream starts.
    const Result probe = Run("ffprobe", {"-v", "error", "-show_entries",
                                         "stream=codec_type,codec_name,width,height,sample_aspect_ratio,"
                                         "display_aspect_ratio,r_frame_rate,nb_frames,duration,pix_fmt",
                                         "-of", "default=nw=1", clip});
    ASSERT_EQ(probe.code, 0) << probe.err;
    // key=value lines, each stream's beginning with its codec_name; video and audio by their
    // type (the chapters come as a stream of their own).
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") streams.emplace_back();
        if (!streams.empty()) streams.back()[key] = value;
    }
    // A missing stream leaves its map empty; the lookups below then yield empty strings and fail
    // as expectations.
    std::map<std::string, std::string> v, a;
    for (const auto& st : streams) {
        if (st.count("codec_type") && st.at("codec_type") == "video") v = st;
        if (st.count("codec_type") && st.at("codec_type") == "audio") a = st;
    }
    EXPECT_EQ(v["codec_type"], "video");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "640");
    EXPECT_EQ(v["height"], "400");
    // Pixels narrower than high: 640 x 5 to 400 x 6 is 3200 to 2400, the 4:3 of the next check.
    EXPECT_EQ(v["sample_aspect_ratio"], "5:6");
    EXPECT_EQ(v["display_aspect_ratio"], "4:3");
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_EQ(v["r_frame_rate"], "125875/1796");
    EXPECT_EQ(v["nb_frames"], std::to_string(frames));
    EXPECT_EQ(a["codec_type"], "audio");
    EXPECT_EQ(a["codec_name"], "aac");
    // Seconds per frame, about 0.0143; the tolerances below are half a frame for the picture and
    // one frame between sound and picture.
    const double frame = double(record::kFrameRateDen) / double(record::kFrameRateNum);
    EXPECT_NEAR(std::atof(v["duration"].c_str()), double(frames) * frame, frame / 2);
    EXPECT_NEAR(std::atof(a["duration"].c_str()), std::atof(v["duration"].c_str()), frame);
    // The encoder's temporary files are gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);  // clip and stderr
}

// The file's chapters are the stages, named, each from the instant it began to the next's;
// Esc 1 s into the star field makes that chapter 1 s long.
TEST_F(Quibrec, ChaptersAreTheStagesFromWhenEachBegan) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg (tools/setup.sh installs it)";
    const std::string clip = (dir_ / "clip.mp4").string();
    const Result r = Record({"--keys", "y4~~", "--stage-key", "star field", "1", "<esc>", "--seconds", "20",
                             "--preset", "ultrafast", "--quiet", "-o", clip});
    ASSERT_EQ(r.code, 0) << r.err;
    const Result probe = Run("ffprobe", {"-v", "error", "-show_entries", "chapter=start_time,end_time:chapter_tags=title",
                                         "-show_entries", "format=duration", "-of", "csv=p=0", clip});
    ASSERT_EQ(probe.code, 0) << probe.err;
    struct Chapter {
        double start, end;
        std::string title;
    };
    std::vector<Chapter> chapters;
    double duration = 0;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
        char title[64] = {};
        Chapter c{};
        // Chapter rows have three fields, the format row just the duration; the lack of a comma
        // tells the latter apart.
        if (std::sscanf(line.c_str(), "%lf,%lf,%63[^\n]", &c.start, &c.end, title) == 3) {
            c.title = title;
            chapters.push_back(c);
        } else if (line.find(',') == std::string::npos && !line.empty()) {
            duration = std::atof(line.c_str());
        }
    }
    const std::vector<std::string> expected = {"sound dialog", "first picture", "second picture", "star field",
                                               "point scenes"};
    // Must stop the test on a mismatch, as the code below indexes both lists and uses the first,
    // fourth and last chapter.
    ASSERT_EQ(chapters.size(), expected.size()) << probe.out;
    for (size_t i = 0; i < chapters.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(chapters[i].title, expected[i]);
        EXPECT_LT(chapters[i].start, chapters[i].end);
        // Neighbouring chapters share one printed time, so neither gap nor overlap is allowed.
        if (i > 0) EXPECT_DOUBLE_EQ(chapters[i].start, chapters[i - 1].end);
    }
    EXPECT_EQ(chapters.front().start, 0.0);
    EXPECT_NEAR(chapters.back().end, duration, 0.05);
    EXPECT_NEAR(chapters[3].end - chapters[3].start, 1.0, 0.1);
}

// Calls Run directly, since the cases name their own program. Those expecting 126 pass the real
// demo, so the code comes from the options: an unknown stage, a time that is no number, an unknown
// key, a zero length, no output asked for. A program file that does not exist gives 125.
TEST_F(Quibrec, BadCommandLinesAndAMissingProgramEndWithTheirCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"--hash", "--stage-key", "no such stage", "1", "<esc>", kDemo}, 126},
        {{"--hash", "--stage-key", "credits", "soon", "<esc>", kDemo}, 126},
        {{"--hash", "--keys", "<nokey>", kDemo}, 126},
        {{"--hash", "--seconds", "0", kDemo}, 126},
        {{kDemo}, 126},  // nothing to write
        {{"--hash", (dir_ / "absent.exe").string()}, 125},
    };
    for (const Case& c : cases) {
        const Result r = Run(kQuibrec, c.args);
        EXPECT_EQ(r.code, c.code) << c.args[1] << ": " << r.err;
    }
}

}  // namespace
