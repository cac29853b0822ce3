// mzwrite: turn a linked 16-bit ELF (our DOS link, see platform/dos/dos.ld) into a DOS MZ
// executable, and hold it to its slot in the Container.
//
//   mzwrite [--max-alloc=min|ffff] [--limit=BYTES] [--name=NAME] in.elf out.exe
//
// The load image is the ELF's PT_LOAD segments placed at their load addresses. The header
// takes SS = __dgroup_para (or __mz_ss), SP = __stack_top (or __mz_sp), CS:IP = __mz_cs:entry,
// minimum allocation from __image_extent (or __dgroup_lma + __dgroup_end), and one relocation
// per (segment, offset) word pair of the .mzreloc section.
#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/mzwrite/mz_layout.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A view over the raw file: the accessors return pointers into `bytes`, which must therefore stay
// alive and unchanged while any of them is in use.
struct Elf {
    std::vector<uint8_t> bytes;
    const Elf32_Ehdr* eh() const { return reinterpret_cast<const Elf32_Ehdr*>(bytes.data()); }
    const Elf32_Shdr* sh(int i) const {
        // Steps by the entry size the file states, not by sizeof(Elf32_Shdr).
        return reinterpret_cast<const Elf32_Shdr*>(bytes.data() + eh()->e_shoff + i * eh()->e_shentsize);
    }
    std::string SectionName(const Elf32_Shdr* s) const {
        // Section names are offsets into one string table, which is itself a section, picked out
        // by e_shstrndx.
        const Elf32_Shdr* strtab = sh(eh()->e_shstrndx);
        return reinterpret_cast<const char*>(bytes.data() + strtab->sh_offset + s->sh_name);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string in, out, name = "program";
    bool maxMin = false;
    std::optional<uint32_t> limit;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--max-alloc=min") maxMin = true;
        else if (a == "--max-alloc=ffff") maxMin = false;
        else if (a.rfind("--limit=", 0) == 0) limit = std::stoul(a.substr(8));
        else if (a.rfind("--name=", 0) == 0) name = a.substr(7);
        else if (in.empty()) in = a;
        else out = a;
    }
    if (in.empty() || out.empty()) {
        std::cerr << "usage: mzwrite [--max-alloc=min|ffff] [--limit=BYTES] [--name=NAME] in.elf out.exe\n";
        return 2;
    }
    try {
        Elf elf{ReadFile(in)};
        // The size test comes first, as the others read header fields. Only the 32-bit class will
        // do, because every cast below uses the Elf32 structures.
        if (elf.bytes.size() < sizeof(Elf32_Ehdr) || memcmp(elf.bytes.data(), ELFMAG, SELFMAG) != 0 ||
            elf.eh()->e_ident[EI_CLASS] != ELFCLASS32)
            throw std::runtime_error(in + " is not a 32-bit ELF file");

        mz::Layout layout;
        // Load image from the program headers' load addresses.
        for (int i = 0; i < elf.eh()->e_phnum; ++i) {
            auto* ph = reinterpret_cast<const Elf32_Phdr*>(elf.bytes.data() + elf.eh()->e_phoff +
                                                           i * elf.eh()->e_phentsize);
            // A segment without file bytes adds nothing to the image; its memory is covered by the
            // extent passed to SetExtent.
            if (ph->p_type != PT_LOAD || ph->p_filesz == 0) continue;
            // Segments may come in any order, and gaps between them become zeros: a segment of
            // 0x20 bytes at 0x100 grows an image of 0x80 bytes to 0x120, with 0x80 to 0xFF left
            // zero.
            if (layout.image.size() < ph->p_paddr + ph->p_filesz) layout.image.resize(ph->p_paddr + ph->p_filesz);
            memcpy(layout.image.data() + ph->p_paddr, elf.bytes.data() + ph->p_offset, ph->p_filesz);
        }
        // Symbols and the relocation section.
        std::map<std::string, uint32_t> sym;
        for (int i = 0; i < elf.eh()->e_shnum; ++i) {
            const Elf32_Shdr* s = elf.sh(i);
            if (s->sh_type == SHT_SYMTAB) {
                // For a symbol table, sh_link is the index of the string table that holds its
                // names.
                const Elf32_Shdr* str = elf.sh(s->sh_link);
                for (uint32_t k = 0; k < s->sh_size / sizeof(Elf32_Sym); ++k) {
                    auto* y = reinterpret_cast<const Elf32_Sym*>(elf.bytes.data() + s->sh_offset) + k;
                    std::string n = reinterpret_cast<const char*>(elf.bytes.data() + str->sh_offset + y->st_name);
                    // When a name occurs twice, the later value replaces the earlier one.
                    if (!n.empty()) sym[n] = y->st_value;
                }
            }
            if (elf.SectionName(s) == ".mzreloc") {
                const uint8_t* p = elf.bytes.data() + s->sh_offset;
                // Each entry is two little-endian words, segment first: 34 12 78 56 gives segment
                // 0x1234, offset 0x5678. The MZ table wants the offset first, and mz::Write does
                // that swap.
                for (uint32_t k = 0; k + 4 <= s->sh_size; k += 4)
                    layout.relocations.push_back({uint16_t(p[k] | p[k + 1] << 8), uint16_t(p[k + 2] | p[k + 3] << 8)});
            }
        }
        // Returns the value of the first name that exists, so callers list the override before the
        // default. If none exists, the error names the first one.
        auto need = [&](std::initializer_list<const char*> names) -> uint32_t {
            for (const char* n : names)
                if (sym.count(n)) return sym[n];
            throw std::runtime_error(std::string("symbol ") + *names.begin() + " missing in " + in);
        };
        layout.ss = uint16_t(need({"__mz_ss", "__dgroup_para"}));
        layout.sp = uint16_t(need({"__mz_sp", "__stack_top"}));
        // Without __mz_cs the code segment is 0, the start of the load image.
        layout.cs = sym.count("__mz_cs") ? uint16_t(sym["__mz_cs"]) : 0;
        layout.ip = uint16_t(elf.eh()->e_entry);
        // The fallback adds the data group's load address and its end: 0x5000 and 0x3000 make an
        // extent of 0x8000.
        uint32_t extent = sym.count("__image_extent") ? sym["__image_extent"]
                                                      : need({"__dgroup_lma"}) + need({"__dgroup_end"});
        // Needs the finished image, since the minimum allocation is the extent less the image
        // size, rounded up to paragraphs: extent 0x8000 and image 0x6001 leave 0x1FFF bytes, or
        // 0x200 paragraphs.
        layout.SetExtent(extent, maxMin);

        std::vector<uint8_t> exe = mz::Write(layout);
        // Splits the image at the data group's load address, so header, code and data add up to
        // the file size. Without that symbol everything counts as code.
        uint32_t code = sym.count("__dgroup_lma") ? sym["__dgroup_lma"] : uint32_t(layout.image.size());
        std::printf("%s: image %zu bytes (header %u, code %u, data %zu, bss and stack %u)", name.c_str(),
                    exe.size(), layout.HeaderBytes(), code, layout.image.size() - code,
                    extent > layout.image.size() ? uint32_t(extent - layout.image.size()) : 0u);
        if (limit) {
            // The limit is exclusive: with a limit of 1000, a file of 1000 bytes is one too many
            // and 999 leaves one byte of headroom. The test comes before the output is opened, so
            // a refused program leaves an existing output file as it was.
            if (exe.size() >= *limit) {
                // Ends the size line begun above, which would otherwise stay open on stdout.
                std::printf("\n");
                std::fprintf(stderr,
                             "mzwrite: %s is %zu bytes and would reach offset %u, the start of the next "
                             "object in the Container (%zu bytes too many)\n",
                             name.c_str(), exe.size(), *limit, exe.size() - *limit + 1);
                return 1;
            }
            std::printf(", %zu bytes of headroom before %u", *limit - exe.size(), *limit);
        }
        std::printf("\n");
        std::ofstream o(out, std::ios::binary);
        o.write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
        if (!o) throw std::runtime_error("cannot write " + out);
    } catch (const std::exception& e) {
        // Failures thrown by ReadFile, `need` and mz::Write all end here, with exit code 1; usage
        // errors return 2.
        std::fprintf(stderr, "mzwrite: %s\n", e.what());
        return 1;
    }
    return 0;
}
