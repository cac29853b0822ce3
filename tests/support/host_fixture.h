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
        dir_ = std::filesystem::temp_directory_path() /
               ("quib2-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        config_.driveC = dir_.string();
        ConfigureMachine(config_);
        plat::host::Reset(config_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Override to change the machine before it is made (memory size, card, ...).
    virtual void ConfigureMachine(pc::MachineConfig&) {}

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
