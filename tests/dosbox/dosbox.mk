# The DOSBox smoke test's key-stuffing helper, built with the demo's own DOS toolchain.
STUFFKEYS_SRCS := tests/dosbox/stuffkeys.cpp platform/dos/platform_dos.cpp platform/dos/libc_dos.cpp platform/dos/crt0.S
STUFFKEYS_OBJS := $(patsubst %,$(DOS_OBJ)/%.o,$(STUFFKEYS_SRCS))
$(eval $(call DOS_PROGRAM,$(DOS_OBJ)/stufkeys.exe,$(STUFFKEYS_OBJS),platform/dos/dos.ld,--max-alloc=min --name=stufkeys))
DOS_TEST_EXES += $(DOS_OBJ)/stufkeys.exe
