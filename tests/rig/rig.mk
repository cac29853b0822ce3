# The rig's DOS test program, built with the demo's own DOS toolchain (dos.mk includes this).
RIGTEST_SRCS := tests/rig/rigtest.cpp platform/dos/platform_dos.cpp platform/dos/libc_dos.cpp platform/dos/crt0.S
RIGTEST_OBJS := $(patsubst %,$(DOS_OBJ)/%.o,$(RIGTEST_SRCS))
-include $(DOS_OBJ)/tests/rig/rigtest.cpp.d
$(eval $(call DOS_PROGRAM,$(DOS_OBJ)/rigtest.exe,$(RIGTEST_OBJS),platform/dos/dos.ld,--max-alloc=min --name=rigtest))
DOS_TEST_EXES += $(DOS_OBJ)/rigtest.exe
