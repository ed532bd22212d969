// Snapshots: sizes and capacities, the identity guard, versions, the game
// block, generation, execution state, loads that fail and change nothing,
// hostile input, slot files, the sound CPU after a load before the first
// frame, and the same machine across processes (saved in one, loaded in the
// next; killed in the middle of a save).
#include "runtime/state_snapshot.h"

#include "console/apu.h"
#include "console/dsp.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/game_frame.h"
#include "runtime/state_stream.h"
#include "support/host_files.h"
#include "support/scoped_cwd.h"
#include "support/state_bytes.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

const std::string kRoms = std::string(CORVATH_BINARY_DIR) + "/testroms/";
const std::string kProbe = std::string(CORVATH_BINARY_DIR) + "/tests/corvath_state_probe";

int s_load_extension_calls;
const char *s_identity = "corvath-test";

void counting_load_extension(RtlStateStream *stream, uint32_t version) {
    s_load_extension_calls++;
    GameStateLoad(stream, version);
}

const char *test_identity(void) {
    return s_identity;
}

// Everything a load could change: the snapshot's bytes and the CPU record.
Bytes machine_image(void) {
    Bytes bytes = state_snapshot_bytes();
    const uint8_t *cpu = (const uint8_t *)&g_cpu;
    bytes.insert(bytes.end(), cpu, cpu + sizeof(CpuState));
    return bytes;
}

void write_file(const std::string &path, const Bytes &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

Bytes read_file(const std::string &path) {
    Bytes bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

class StateSnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(headless_machine_start_file((kRoms + "state_resume.sfc").c_str()));
        headless_machine_run_frames(10);
    }
    void TearDown() override { headless_machine_stop(); }

    // Registers this game's hooks with changes.
    void use_game(const RtlGameInfo &info) {
        info_ = info;
        headless_machine_register_game(&info_);
    }

    RtlGameInfo info_;
    TempDir dir_;
};

TEST_F(StateSnapshotTest, SizeQueryAndCapacities) {
    size_t size = RtlSaveSnapshotToMemory(nullptr, 0);
    int version = 0;
    size_t guest = RtlSnapshotGuestSize(&version);
    EXPECT_EQ(version, 10);
    EXPECT_EQ(size, guest + kGameStateBlockBytes) << "header, machine section, game block";
    Bytes exact(size);
    EXPECT_EQ(RtlSaveSnapshotToMemory(exact.data(), size), size);
    EXPECT_EQ(memcmp(exact.data(), "SLTR\x0a\0\0\0", 8), 0);
    for (size_t capacity : {(size_t)7, size - 1}) {
        Bytes small(capacity, 0xEE);
        EXPECT_EQ(RtlSaveSnapshotToMemory(small.data(), capacity), 0u) << capacity;
        if (capacity == 7) {
            EXPECT_EQ(small, Bytes(7, 0xEE)) << "nothing written";
        }
    }
}

TEST_F(StateSnapshotTest, GuardRefusesAnyTampering) {
    RtlGameInfo guarded = kGameInfo;
    guarded.snapshot_identity = test_identity;
    use_game(guarded);
    Bytes good = state_snapshot_bytes();
    ASSERT_GT(good.size(), 52u);
    EXPECT_EQ(memcmp(good.data(), "RSGUARD\x01", 8), 0);
    EXPECT_EQ(good.size(), RtlSnapshotGuestSize(nullptr) + kGameStateBlockBytes + 52);
    EXPECT_EQ(RtlLoadSnapshotFromMemory(good.data(), good.size()), 1);

    uint64_t generation = RtlStateGeneration();
    std::vector<Bytes> bad;
    for (size_t i = 16; i < 48; i++) { // every identity byte, the padding too
        bad.push_back(good);
        bad.back()[i] ^= 0x20;
    }
    bad.push_back(good);
    bad.back()[good.size() - 1] ^= 1; // CRC
    bad.push_back(good);
    bad.back()[8] += 1; // length one more
    bad.push_back(good);
    bad.back()[8] -= 1; // length one less
    bad.push_back(Bytes(good.begin(), good.end() - 1));
    bad.push_back(Bytes(good.begin() + 48, good.end() - 4)); // unguarded with an identity
    for (size_t i = 0; i < bad.size(); i++)
        EXPECT_EQ(RtlLoadSnapshotFromMemory(bad[i].data(), bad[i].size()), 0) << "case " << i;
    EXPECT_EQ(RtlStateGeneration(), generation);

    struct {
        const char *identity;
        bool valid;
    } ids[] = {{"", false},
               {"x", true},
               {"0123456789012345678901234567890", true},
               {"01234567890123456789012345678901", false}};
    for (auto &c : ids) EXPECT_EQ(snes_snapshot_guard_identity_valid(c.identity), c.valid);
    s_identity = "01234567890123456789012345678901";
    EXPECT_EQ(RtlSaveSnapshotToMemory(nullptr, 0), 0u) << "an invalid identity refuses";
    s_identity = "corvath-test";
}

TEST_F(StateSnapshotTest, FileVersionsGenerationAndTheGameBlock) {
    RtlGameInfo counting = kGameInfo;
    counting.load_extension = counting_load_extension;
    use_game(counting);
    Bytes good = state_snapshot_bytes();
    struct {
        uint8_t version;
        int result;
    } cases[] = {{5, 0}, {10, 1}, {11, 0}};
    for (auto &c : cases) {
        Bytes bytes = good;
        bytes[4] = c.version;
        write_file(dir_.file("v.sav"), bytes);
        uint64_t generation = RtlStateGeneration();
        EXPECT_EQ(RtlLoadSnapshot(dir_.file("v.sav").c_str()), c.result) << (int)c.version;
        EXPECT_EQ(RtlStateGeneration(), generation + c.result) << (int)c.version;
    }
    // A file ending right after the machine section loads without the game block.
    s_load_extension_calls = 0;
    Bytes machine_only(good.begin(), good.begin() + RtlSnapshotGuestSize(nullptr));
    write_file(dir_.file("m.sav"), machine_only);
    EXPECT_EQ(RtlLoadSnapshot(dir_.file("m.sav").c_str()), 1);
    EXPECT_EQ(s_load_extension_calls, 0);
    EXPECT_EQ(RtlLoadSnapshotFromMemory(machine_only.data(), machine_only.size()), 1);
    EXPECT_EQ(s_load_extension_calls, 0);
    write_file(dir_.file("g.sav"), good);
    EXPECT_EQ(RtlLoadSnapshot(dir_.file("g.sav").c_str()), 1);
    EXPECT_EQ(s_load_extension_calls, 1);
}

TEST_F(StateSnapshotTest, ExecutionStateLengths) {
    Bytes saved(4 + kRtlExecStateBytes);
    RtlStateStream out;
    RtlStateStreamInitMemory(&out, saved.data(), saved.size(), true);
    RtlSaveExecutionState(&out);
    EXPECT_FALSE(RtlStateStreamFailed(&out));
    EXPECT_EQ(out.position, saved.size()) << "no Cx4 clock on this board";
    EXPECT_EQ(saved[0] | saved[1] << 8 | saved[2] << 16, (int)kRtlExecStateBytes);

    struct {
        uint32_t length;
        uint8_t version;
        bool valid;
        uint64_t consumed;
    } cases[] = {{18552, 7, false, 4},
                 {18536, 6, true, 4 + 18536},
                 {18568, 7, true, 4 + 18568},
                 {18568, 6, false, 4 + 18568},
                 {18536, 7, false, 4 + 18536}};
    for (auto &c : cases) {
        Bytes block(4 + 18568, 0);
        memcpy(block.data(), &c.length, 4);
        memcpy(&block[4], "RBRS", 4);
        block[8] = c.version;
        RtlStateStream in;
        RtlStateStreamInitMemory(&in, block.data(), block.size(), false);
        EXPECT_EQ(RtlLoadExecutionState(&in), c.valid) << c.length << " v" << (int)c.version;
        EXPECT_EQ(in.position, c.consumed) << c.length;
        RtlApplyExecutionState();
    }
}

// Files cut inside every piece and a bad game block fail and leave the
// machine exactly as it was; so does hostile input of every kind.
TEST_F(StateSnapshotTest, FailedLoadsChangeNothing) {
    Bytes old = state_snapshot_bytes();
    headless_machine_run_frames(7);
    g_cpu.A = 0x4242;
    Bytes before = machine_image();
    uint64_t generation = RtlStateGeneration();
    // Piece boundaries of the current layout, then the game block.
    size_t guest = RtlSnapshotGuestSize(nullptr);
    std::vector<size_t> cuts = {12,
                                8 + 24 + 100,
                                8 + 24 + 65576 + 33664 + 5,
                                99287 + 100,
                                99509 + 30000,
                                guest - 131072 - 200,
                                guest - 131072 - 50,
                                guest - 5000,
                                guest - 40,
                                guest - 3,
                                guest + 10,
                                old.size() - 1};
    Bytes bad_block = old;
    memcpy(&bad_block[guest], "VROD", 4);
    Bytes bad_flag = old;
    bad_flag[guest + kGameStateBlockBytesV2 + 13] = 2; // m
    std::vector<Bytes> files = {bad_block, bad_flag};
    for (size_t cut : cuts) files.push_back(Bytes(old.begin(), old.begin() + cut));
    for (size_t i = 0; i < files.size(); i++) {
        EXPECT_EQ(RtlLoadSnapshotFromMemory(files[i].data(), files[i].size()), 0) << i;
        write_file(dir_.file("bad.sav"), files[i]);
        EXPECT_EQ(RtlLoadSnapshot(dir_.file("bad.sav").c_str()), 0) << i;
        EXPECT_TRUE(machine_image() == before) << "file " << i << " changed the machine";
    }
    EXPECT_EQ(RtlStateGeneration(), generation);

    std::mt19937 random(18);
    for (int i = 0; i < 40; i++) { // random bytes, some with a good header
        Bytes noise(random() % 400000);
        for (uint8_t &b : noise) b = (uint8_t)random();
        if (i % 2 && noise.size() >= 8) memcpy(noise.data(), old.data(), 8);
        EXPECT_EQ(RtlLoadSnapshotFromMemory(noise.data(), noise.size()), 0);
    }
    for (size_t cut = 0; cut < old.size(); cut += 997) // hundreds of truncations
        EXPECT_EQ(RtlLoadSnapshotFromMemory(old.data(), cut), 0) << cut;
    EXPECT_TRUE(machine_image() == before);
    EXPECT_EQ(RtlStateGeneration(), generation);

    EXPECT_EQ(RtlLoadSnapshotFromMemory(old.data(), old.size()), 1);
    EXPECT_EQ(RtlStateGeneration(), generation + 1);
}

TEST_F(StateSnapshotTest, HostileGuardedInput) {
    RtlGameInfo guarded = kGameInfo;
    guarded.snapshot_identity = test_identity;
    use_game(guarded);
    Bytes good = state_snapshot_bytes();
    Bytes before = machine_image();
    std::mt19937 random(7);
    for (int i = 0; i < 200; i++) {
        Bytes bad = good;
        bad[random() % bad.size()] ^= (uint8_t)(1 + random() % 255);
        EXPECT_EQ(RtlLoadSnapshotFromMemory(bad.data(), bad.size()), 0);
    }
    EXPECT_TRUE(machine_image() == before);
}

// Slots are written through a temporary beside them: a save that fails
// part-way (the file size limit stops it) keeps the old slot and leaves no
// temporary; one left by a killed save does not stand in the next one's way.
TEST_F(StateSnapshotTest, SlotFilesAreReplacedWhole) {
    ScopedCwd cwd(dir_.path());
    ASSERT_EQ(RtlSaveLoad(kRtlSaveLoadSave, 3), 1);
    Bytes first = read_file("saves/save3.sav");
    EXPECT_EQ(first, state_snapshot_bytes());

    headless_machine_run_frames(2);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = {4096, old_limit.rlim_max};
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_EQ(RtlSaveLoad(kRtlSaveLoadSave, 3), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read_file("saves/save3.sav"), first) << "the old slot is kept";
    EXPECT_TRUE(temporaries_in("saves").empty());

    write_file("saves/.save3.sav.tmp-Ab3xYz", Bytes(10, 1)); // left by a killed save
    EXPECT_EQ(RtlSaveLoad(kRtlSaveLoadSave, 3), 1);
    Bytes second = read_file("saves/save3.sav");
    EXPECT_EQ(second, state_snapshot_bytes());
    EXPECT_NE(second, first);

    Bytes now =
        state_snapshot_bytes(); // the CPU's registers are in its game block; its clocks go on
    headless_machine_run_frames(3);
    EXPECT_EQ(RtlSaveLoad(0, 3), 1);
    EXPECT_TRUE(state_snapshot_bytes() == now);
    EXPECT_EQ(RtlSaveLoad(0, 9), 0) << "a missing slot";
}

// Saved in one process after 60 frames and loaded in the next for 60 more,
// the picture and work RAM equal one run of 120 frames.
// The stereo frames the S-DSP produces over `frames` frames of the running
// machine (few enough for its ring, emptied first: no device takes them).
uint32_t samples_over(int frames) {
    Dsp *dsp = g_snes->apu->dsp;
    dsp->ringRead = dsp->ringWrite;
    uint32_t before = dsp_output_ring_write(dsp);
    headless_machine_run_frames(frames);
    return dsp_output_ring_write(dsp) - before;
}

// A state loaded before the first frame runs the sound CPU as one loaded
// during play does: a frame's worth of samples every frame, though its
// sound program, running already, hears no port write that would tie the
// sound CPU to the frames.
TEST(StateSnapshotSound, ALoadBeforeTheFirstFramePlaysAsALoadDuringPlay) {
    const std::string rom = kRoms + "tone.sfc";
    ASSERT_TRUE(headless_machine_start_file(rom.c_str()));
    headless_machine_run_frames(60);
    ASSERT_EQ(g_ram[0x10], 1) << "the sound program was started";
    Bytes state(RtlSaveSnapshotToMemory(nullptr, 0));
    ASSERT_EQ(RtlSaveSnapshotToMemory(state.data(), state.size()), state.size());
    headless_machine_run_frames(30);
    ASSERT_EQ(RtlLoadSnapshotFromMemory(state.data(), state.size()), 1);
    uint32_t during_play = samples_over(10);
    EXPECT_GE(during_play, 10u * 534 - 534) << "a load during play";

    ASSERT_TRUE(headless_machine_start_file(rom.c_str()));
    ASSERT_EQ(RtlLoadSnapshotFromMemory(state.data(), state.size()), 1);
    uint32_t before_first_frame = samples_over(10);
    EXPECT_GE(before_first_frame, 10u * 534 - 534) << "a load before the first frame";
    EXPECT_LE(before_first_frame, 10u * 534 + 534);
    headless_machine_stop();
}

TEST(StateSnapshotAcrossProcesses, LoadedStateContinuesLikeOneRun) {
    for (const char *cart : {"state_resume", "apu_handshake"}) {
        TempDir dir;
        std::string rom = kRoms + cart + ".sfc", state = dir.file("s.sav");
        ChildOptions options;
        ChildRun whole = run_child({kProbe, "run", rom, "120", dir.file("whole.bin")}, options);
        ChildRun first =
            run_child({kProbe, "run", rom, "60", dir.file("first.bin"), "--save", state}, options);
        ChildRun second =
            run_child({kProbe, "run", rom, "60", dir.file("second.bin"), "--load", state}, options);
        ASSERT_EQ(whole.exit_code, 0) << cart << whole.err;
        ASSERT_EQ(first.exit_code, 0) << cart << first.err;
        ASSERT_EQ(second.exit_code, 0) << cart << second.err;
        Bytes expected = read_file(dir.file("whole.bin")), got = read_file(dir.file("second.bin"));
        ASSERT_EQ(expected.size(), 224u * 256 * 4 + 131072);
        EXPECT_TRUE(got == expected) << cart << ": the loaded run went another way";
        EXPECT_FALSE(read_file(dir.file("first.bin")) == expected) << cart;
    }
}

struct Stopped {
    pid_t pid;
    bool stopped; // the marker arrived
};

// Starts the probe's churn and waits for its marker, or for `delay_us`.
Stopped start_churn(const std::vector<std::string> &args, int delay_us) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, false};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDERR_FILENO);
        close(fds[0]);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    bool stopped = false;
    if (delay_us > 0) {
        usleep(delay_us);
    } else {
        std::string seen;
        char buffer[256];
        ssize_t got;
        while (!stopped && (got = read(fds[0], buffer, sizeof(buffer))) > 0) {
            seen.append(buffer, (size_t)got);
            stopped = seen.find("@STOPPED@") != std::string::npos;
        }
    }
    close(fds[0]);
    return {pid, stopped};
}

void check_rounds(const std::string &rom, const TempDir &dir, int *slot, int *sram) {
    ChildRun check = run_child({kProbe, "check", rom, dir.path()}, ChildOptions());
    ASSERT_EQ(check.exit_code, 0) << check.err;
    ASSERT_EQ(sscanf(check.out.c_str() + check.out.find("slot="), "slot=%d\nsram=%d", slot, sram),
              2)
        << check.out;
}

// A save killed in the middle of its temporary file leaves the slot and the
// battery RAM of the last finished round, and the temporary it was writing.
TEST(StateSnapshotAcrossProcesses, KillDuringSaveKeepsWholeFiles) {
    std::string rom = kRoms + "state_resume.sfc";
    struct Case {
        const char *target;
        int stop_round;
        int slot, sram; // the rounds each then holds
    } cases[] = {{"SLOT", 3, 2, 2}, {"SRAM", 3, 3, 2}, {"SRAM", 1, 1, -1}};
    for (const Case &c : cases) {
        TempDir dir;
        Stopped run = start_churn(
            {kProbe, "churn", rom, dir.path(), "5", std::to_string(c.stop_round), c.target}, 0);
        ASSERT_TRUE(run.stopped) << c.target;
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
        int slot = 0, sram = 0;
        check_rounds(rom, dir, &slot, &sram);
        EXPECT_EQ(slot, c.slot) << c.target << " " << c.stop_round;
        EXPECT_EQ(sram, c.sram) << c.target << " " << c.stop_round;
        ChildRun next = run_child({kProbe, "churn", rom, dir.path(), "1"}, ChildOptions());
        EXPECT_EQ(next.exit_code, 0);
        check_rounds(rom, dir, &slot, &sram);
        EXPECT_EQ(slot, 1);
        EXPECT_EQ(sram, 1);
        // The killed write's temporary carries the program's marker (the
        // start-up clean-up removes it); a later save makes its own.
        EXPECT_EQ(temporaries_in(dir.file("saves")),
                  std::multiset<std::string>{!strcmp(c.target, "SLOT") ? "save0.sav" : "save.srm"})
            << c.target << " " << c.stop_round;
    }
    std::mt19937 random(29);
    TempDir dir;
    ASSERT_EQ(run_child({kProbe, "churn", rom, dir.path(), "1"}, ChildOptions()).exit_code, 0);
    for (int i = 0; i < 12; i++) {
        Stopped run = start_churn({kProbe, "churn", rom, dir.path(), "100000"},
                                  2000 + (int)(random() % 60000));
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
        int slot = 0, sram = 0;
        check_rounds(rom, dir, &slot, &sram);
        EXPECT_GE(slot, 1) << "kill " << i;
        EXPECT_GE(sram, 1) << "kill " << i;
    }
}

} // namespace
