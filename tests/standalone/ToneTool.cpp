// The standalone program's audio tests: plays the test tone (1 kHz, 0.25 peak, 48 kHz,
// both channels) into the program, records what comes back, and compares the
// recording's steady state with a reference.
//   ToneTool tone <file> <seconds>
//       writes the tone (the ALSA capture side reads it)
//   ToneTool alsa <output fifo> <recording> <seconds>
//       records <seconds> of what the program plays into the pipe, from the tone's onset on
//   ToneTool jack <client> <recording> <seconds>
//       a JACK client playing the tone from out_1/out_2 and recording its in_1/in_2;
//       once both inputs are connected it prints what each is connected to
//       ("<client>: in_1 connected to <port>[, <port>...]"), turns the server's freewheel
//       mode on, so that no cycle is missed however busy the machine, and records from
//       the onset. Stopped (SIGTERM) before that, it says how far it got.
//   ToneTool compare <recording> <reference>
//       the second from 2 s after the onset: RMS and frequency of each channel
// Recordings are interleaved stereo 32-bit floats. Neither recorder has a time limit:
// the test that starts it waits with its own bound and stops it.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double frequency = 1000.0;
constexpr float peak = 0.25f;
const double twoPi = 2.0 * std::acos (-1.0);

volatile std::sig_atomic_t stopRequested = 0;
extern "C" void requestStop (int) { stopRequested = 1; }

float toneSample (long n) { return peak * (float) std::sin (twoPi * frequency * (double) n / rate); }

std::vector<float> readRaw (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> samples;
    float x;
    while (in.read (reinterpret_cast<char*> (&x), sizeof x))
        samples.push_back (x);
    return samples;
}

// Keeps frames from the first one holding the tone on, until `wanted` are kept.
struct Recorder
{
    explicit Recorder (size_t frames)
    {
        samples.reserve (2 * frames);
        wanted = frames;
    }

    void add (const float* frame) // one interleaved stereo frame
    {
        if (samples.empty() && std::abs (frame[0]) < 0.01f && std::abs (frame[1]) < 0.01f)
        {
            ++beforeOnset;
            return;
        }
        if (! full())
            samples.insert (samples.end(), frame, frame + 2);
    }

    bool full() const { return samples.size() >= 2 * wanted; }

    bool save (const char* path) const
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
        return out.good();
    }

    std::vector<float> samples;
    size_t wanted = 0;
    long beforeOnset = 0;
};

int writeTone (const char* path, double seconds)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    std::vector<float> samples (2 * (size_t) (seconds * rate));
    for (size_t n = 0; n < samples.size() / 2; ++n)
        samples[2 * n] = samples[2 * n + 1] = toneSample ((long) n);
    out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return out.good() ? 0 : 1;
}

// The pipe is held open for reading and writing, so that the program may open and
// close it as often as it likes (it probes devices) without blocking or a broken pipe.
int runAlsa (const char* outputFifo, const char* path, double seconds)
{
    const int outputFd = open (outputFifo, O_RDWR);
    if (outputFd < 0)
    {
        std::perror ("cannot open the output pipe");
        return 1;
    }

    Recorder recorder ((size_t) (seconds * rate));
    std::vector<float> buffer (2 * 1024);
    auto* bytes = reinterpret_cast<char*> (buffer.data());
    size_t have = 0;
    // Taken at the pace of a sound card, so that the program reads no more of the tone
    // file while it starts up than the wall-clock time that takes.
    const auto start = std::chrono::steady_clock::now();
    long taken = 0;
    while (! recorder.full())
    {
        std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) ((double) taken * 1.0e6 / rate)));
        const auto got = read (outputFd, bytes + have, buffer.size() * sizeof (float) - have);
        if (got <= 0)
        {
            std::perror ("cannot read the output pipe");
            return 1;
        }
        have += (size_t) got;
        const auto frames = have / (2 * sizeof (float));
        for (size_t i = 0; i < frames; ++i)
            recorder.add (&buffer[2 * i]);
        taken += (long) frames;
        // A part frame waits for the rest of its bytes.
        std::memmove (bytes, bytes + frames * 2 * sizeof (float), have - frames * 2 * sizeof (float));
        have -= frames * 2 * sizeof (float);
    }
    std::printf ("recorded %g s from the onset, after %ld silent frames\n", seconds, recorder.beforeOnset);
    return recorder.save (path) ? 0 : 1;
}

//==============================================================================
struct JackTone
{
    jack_port_t* outs[2] {};
    jack_port_t* ins[2] {};
    long played = 0;
    std::atomic<bool> freewheeling { false };
    // Written by the process thread only while the main thread waits; its storage is
    // reserved up front, so nothing allocates in the process callback.
    Recorder recorder;
    std::atomic<bool> full { false };
    // For the report of a run stopped from outside.
    std::atomic<long> silentFrames { 0 }, recordedFrames { 0 };

    explicit JackTone (size_t frames) : recorder (frames) {}
};

int process (jack_nframes_t frames, void* arg)
{
    auto& t = *static_cast<JackTone*> (arg);
    float* out[2];
    const float* in[2];
    for (int c = 0; c < 2; ++c)
    {
        out[c] = static_cast<float*> (jack_port_get_buffer (t.outs[c], frames));
        in[c] = static_cast<const float*> (jack_port_get_buffer (t.ins[c], frames));
    }
    for (jack_nframes_t i = 0; i < frames; ++i, ++t.played)
        out[0][i] = out[1][i] = toneSample (t.played);

    if (! t.freewheeling.load() || t.full.load())
        return 0;
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const float frame[] = { in[0][i], in[1][i] };
        t.recorder.add (frame);
    }
    t.full.store (t.recorder.full());
    t.silentFrames.store (t.recorder.beforeOnset);
    t.recordedFrames.store ((long) (t.recorder.samples.size() / 2));
    return 0;
}

// The ports connected to `port` ("a:x, b:y"), or "nothing".
std::string connectionsOf (jack_client_t* client, jack_port_t* port)
{
    std::string list;
    if (const char** names = jack_port_get_all_connections (client, port))
    {
        for (auto** n = names; *n != nullptr; ++n)
            list += (list.empty() ? "" : ", ") + std::string (*n);
        jack_free (names);
    }
    return list.empty() ? "nothing" : list;
}

void freewheelChanged (int starting, void* arg)
{
    static_cast<JackTone*> (arg)->freewheeling.store (starting != 0);
}

int runJack (const char* name, const char* path, double seconds)
{
    jack_status_t status {};
    auto* client = jack_client_open (name, JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot open a JACK client (status 0x%x)\n", (unsigned) status);
        return 1;
    }
    if (jack_get_sample_rate (client) != (jack_nframes_t) rate)
    {
        std::fprintf (stderr, "the JACK server runs at %u Hz, not %g\n", jack_get_sample_rate (client), rate);
        return 1;
    }

    JackTone t ((size_t) (seconds * rate));
    const char* outNames[] = { "out_1", "out_2" };
    const char* inNames[] = { "in_1", "in_2" };
    for (int c = 0; c < 2; ++c)
    {
        t.outs[c] = jack_port_register (client, outNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        t.ins[c] = jack_port_register (client, inNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (t.outs[c] == nullptr || t.ins[c] == nullptr)
        {
            std::fprintf (stderr, "cannot register the JACK ports\n");
            return 1;
        }
    }
    jack_set_process_callback (client, process, &t);
    jack_set_freewheel_callback (client, freewheelChanged, &t);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot activate the JACK client\n");
        return 1;
    }
    std::printf ("%s: playing the tone, waiting for in_1 and in_2 to be connected\n", name);
    std::fflush (stdout);

    auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (20)); };
    // The process callback uses `t`: no return before the client is closed.
    auto close = [client] {
        jack_set_freewheel (client, 0);
        jack_deactivate (client);
        jack_client_close (client);
    };
    while (jack_port_connected (t.ins[0]) == 0 || jack_port_connected (t.ins[1]) == 0)
    {
        if (stopRequested != 0)
        {
            std::printf ("%s: stopped while waiting for both inputs to be connected (in_1 to %s; in_2 to %s)\n",
                         name, connectionsOf (client, t.ins[0]).c_str(), connectionsOf (client, t.ins[1]).c_str());
            close();
            return 1;
        }
        pause();
    }
    // Written down before recording: the connections end with this client, so the test
    // reads them here instead of catching them live in the server's graph.
    for (int c = 0; c < 2; ++c)
        std::printf ("%s: %s connected to %s\n", name, inNames[c], connectionsOf (client, t.ins[c]).c_str());
    std::fflush (stdout);
    if (jack_set_freewheel (client, 1) != 0)
    {
        std::fprintf (stderr, "cannot turn freewheel mode on\n");
        close();
        return 1;
    }
    std::printf ("%s: connected, recording in freewheel mode\n", name);
    std::fflush (stdout);
    while (! t.full.load())
    {
        if (stopRequested != 0)
        {
            std::printf ("%s: stopped while recording: %ld frames before the tone's onset, %ld of %zu from it\n",
                         name, t.silentFrames.load(), t.recordedFrames.load(), t.recorder.wanted);
            close();
            return 1;
        }
        pause();
    }
    close();
    std::printf ("%s: recorded %g s from the onset, after %ld silent frames\n", name, seconds, t.recorder.beforeOnset);
    return t.recorder.save (path) ? 0 : 1;
}

//==============================================================================
struct Figures
{
    double rmsDb = 0.0;
    double hz = 0.0;
};

// One second of one channel, from 2 s after the tone's onset on: RMS, and the
// frequency from the rising zero crossings (interpolated between samples) between
// the first and last of them.
bool measure (const std::vector<float>& interleaved, int channel, Figures& f)
{
    const auto frames = (long) (interleaved.size() / 2);
    long onset = 0;
    while (onset < frames && std::abs (interleaved[(size_t) (2 * onset + channel)]) < 0.01f)
        ++onset;
    const auto length = (long) rate;
    const auto start = onset + 2 * length;
    if (frames < start + length)
        return false;
    auto at = [&] (long i) { return (double) interleaved[(size_t) (2 * (start + i) + channel)]; };

    double sum = 0.0;
    for (long i = 0; i < length; ++i)
        sum += at (i) * at (i);
    f.rmsDb = 10.0 * std::log10 (sum / (double) length + 1.0e-30);

    double first = -1.0, last = -1.0;
    long crossings = 0;
    for (long i = 1; i < length; ++i)
        if (at (i - 1) < 0.0 && at (i) >= 0.0)
        {
            const auto t = (double) (i - 1) + at (i - 1) / (at (i - 1) - at (i));
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    f.hz = crossings > 1 ? (double) (crossings - 1) * rate / (last - first) : 0.0;
    return true;
}

int compare (const char* recordingPath, const char* referencePath)
{
    const auto recording = readRaw (recordingPath);
    const auto reference = readRaw (referencePath);
    constexpr double toleranceDb = 0.2;
    constexpr double toleranceHz = 1.0;
    int failures = 0;
    for (int c = 0; c < 2; ++c)
    {
        Figures got, expected;
        if (! measure (recording, c, got) || ! measure (reference, c, expected))
        {
            std::fprintf (stderr, "FAIL: a file holds less than 3 s from the onset (%zu / %zu samples)\n",
                          recording.size(), reference.size());
            return 1;
        }
        const bool ok = std::abs (got.rmsDb - expected.rmsDb) <= toleranceDb && std::abs (got.hz - expected.hz) <= toleranceHz;
        std::printf ("%s: channel %d: %.2f dB RMS at %.2f Hz, the VST3 %.2f dB at %.2f Hz\n",
                     ok ? "ok" : "FAIL", c + 1, got.rmsDb, got.hz, expected.rmsDb, expected.hz);
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "tone" && argc == 4)
        return writeTone (argv[2], std::atof (argv[3]));
    if (command == "alsa" && argc == 5)
        return runAlsa (argv[2], argv[3], std::atof (argv[4]));
    if (command == "jack" && argc == 5)
    {
        std::signal (SIGTERM, requestStop);
        std::signal (SIGINT, requestStop);
        return runJack (argv[2], argv[3], std::atof (argv[4]));
    }
    if (command == "compare" && argc == 4)
        return compare (argv[2], argv[3]);
    std::fprintf (stderr, "usage: ToneTool tone <file> <seconds> | alsa <output fifo> <recording> <seconds> | jack <client> <file> <seconds> | compare <recording> <reference>\n");
    return 2;
}
