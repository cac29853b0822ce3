// A fresh PC for every test of the demo's own code, with drive C in a temporary folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/host_machine.h"

namespace quibtest {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigureMachine(config_);
        FreshMachine();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Override to change the machine before it is made (memory size, card, ...).
    virtual void ConfigureMachine(pc::MachineConfig&) {}
    // Override for the fixture's own start on every new machine (units initialised, handlers
    // registered): FreshMachine runs it after each Reset.
    virtual void Prepare() {}

    // A new PC from config_ with drive C emptied, then Prepare(): what SetUp gives a test, and
    // what each case of a table that needs a machine of its own starts with. A case may change
    // config_ first; the change holds for the cases after it.
    void FreshMachine() {
        dir_ = std::filesystem::temp_directory_path() /
               ("quib2-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        config_.driveC = dir_.string();
        plat::host::Reset(config_);
        Prepare();
    }

    pc::Machine& M() { return plat::host::Machine(); }
    std::string& Console() { return M().Console(); }
    // A file in the current directory of the emulated DOS.
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Keys waiting in the BIOS type-ahead buffer: scan code << 8 | character.
    void TypeAhead(std::initializer_list<uint16_t> keys) {
        for (uint16_t k : keys) M().bios.PushKey(k);
    }
    std::filesystem::path dir_;
    pc::MachineConfig config_;
};

}  // namespace quibtest
