# The DOS build: freestanding C++ for a 386 in real mode (clang -m16), small model, linked
# flat by ld.lld and turned into an MZ executable by our own writer (tools/mzwrite).
# Part programs reuse DOS_PROGRAM below from their own parts/<name>/part.mk.

DOS_CXX      ?= clang++
DOS_LD       ?= ld.lld
DOS_OBJ      := $(BUILD)/dos
DOS_CXXFLAGS := -m16 -march=i386 -Os -std=c++20 -ffreestanding -fno-exceptions -fno-rtti \
                -fno-pic -fno-stack-protector -mno-sse -mno-mmx -msoft-float -mregparm=3 \
                -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics \
                -fno-builtin -ffunction-sections -fdata-sections -Wall -Wextra -Wno-unused-parameter \
                -DQUIB_DOS -I.
DOS_ASFLAGS  := -m16 -march=i386 -DQUIB_DOS -I.
DOS_LDFLAGS  := -m elf_i386 -nostdlib --gc-sections --no-check-sections -T platform/dos/dos.ld

# The demo's rooms; *_host.cpp files are the host build's alone.
DOS_SHELL_SRCS := $(filter-out %_host.cpp,$(wildcard core/*.cpp shell/*.cpp container/*.cpp music/*.cpp \
                    sound/*.cpp video/*.cpp platform/dos/*.cpp)) \
                  $(wildcard core/*.S shell/*.S container/*.S music/*.S sound/*.S video/*.S platform/dos/*.S)
DOS_SHELL_OBJS := $(patsubst %,$(DOS_OBJ)/%.o,$(DOS_SHELL_SRCS))

# Order-only on setup: under make -j the compiler may still be being installed.
$(DOS_OBJ)/%.cpp.o: %.cpp | setup
	@mkdir -p $(dir $@)
	$(DOS_CXX) $(DOS_CXXFLAGS) -MMD -MP -c $< -o $@

$(DOS_OBJ)/%.S.o: %.S | setup
	@mkdir -p $(dir $@)
	$(DOS_CXX) $(DOS_ASFLAGS) -MMD -MP -c $< -o $@

-include $(DOS_SHELL_OBJS:.o=.d)

# $(call DOS_PROGRAM,out.exe,objects,linker-script,mzwrite-flags)
define DOS_PROGRAM
$(1:.exe=.elf): $(2) $(3)
	@mkdir -p $$(dir $$@)
	$$(DOS_LD) -m elf_i386 -nostdlib --gc-sections --no-check-sections -T $(3) -Map $$(@:.elf=.map) $(2) -o $$@
$(1): $(1:.exe=.elf) $$(MZWRITE) tools/check-no-x87.sh
	tools/check-no-x87.sh $$<
	$$(MZWRITE) $(4) $$< $$@
endef

MZWRITE := $(BUILD)/bin/mzwrite

# Host tools the DOS build runs. The host build (cmake, `host`) makes them; naming it here
# makes `make -j` wait for it, and the empty recipe lets their own time stamps decide
# whether what they make is out of date.
DOS_HOST_TOOLS := $(MZWRITE) $(BUILD)/bin/picgen
$(DOS_HOST_TOOLS): host
	@:

# The shell takes only what it needs at start (maximum = minimum allocation), so the rest
# of conventional memory stays free for its DOS blocks and the part programs.
$(eval $(call DOS_PROGRAM,$(DOS_OBJ)/shell.exe,$(DOS_SHELL_OBJS),platform/dos/dos.ld,--max-alloc=min --limit=40000 --name=quib2))

-include $(wildcard parts/*/part.mk)
include tests/dosbox/dosbox.mk
include tests/rig/rig.mk
