// Reading demo files: a slice at a time, so that a large one never holds up a frame for long,
// or all at once. What the bytes must be is Zandor_demofmt's.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "Zandor_demofmt.h"
#include "files.h"

// A slice ends at the first look at the clock past its budget, and between two looks it
// reads at most DemoReadChunk bytes or checks one part (the prelude, the header, a second).
constexpr size_t DemoReadChunk = 1 << 20;
class DemoReader {
public:
    // A regular file of at most MaxDemoBytes, named by its path; a fault is also Status().
    DemoStatus_t Open(const std::string& path);
    // Bytes already in memory, all there is of the demo.
    void Use(std::string bytes, const std::string& name);
    // Reads and checks on for `seconds` of clock(); true once the demo is checked or refused.
    bool Continue(double seconds, double (*clock)());
    const DemoStatus_t& Status() const { return check_.Status(); }
    // The checked demo, once Continue has returned true with Status() Ok.
    DemoFile_t& Demo() { return demo_; }
    size_t BytesRead() const { return demo_.bytes.size(); }

private:
    void ReadChunk();
    void Finish(DemoStatus_t status);
    struct Closer {
        void operator()(plat::InFile_t* file) const;
    };
    std::unique_ptr<plat::InFile_t, Closer> file_;
    bool allRead_ = false;
    DemoFile_t demo_;
    DemoCheck check_;
};

// Reads a regular file of at most MaxDemoBytes and checks it at once, named by its path.
DemoStatus_t ReadDemoFile(const std::string& path, DemoFile_t& demo);
