# What every part program links besides its own objects: the part start-up (parts/common/
# crt0.S: data segment, memory shrink, bss) and the platform layer of the DOS build.
# Each parts/<name>/part.mk uses DOS_PROGRAM with parts/common/part.ld and appends its
# executable to DOS_PART_EXES.
PART_COMMON_OBJS := $(DOS_OBJ)/parts/common/crt0.S.o $(DOS_OBJ)/platform/dos/platform_dos.cpp.o \
                    $(DOS_OBJ)/platform/dos/libc_dos.cpp.o
PART_LD := parts/common/part.ld
-include $(DOS_OBJ)/parts/common/crt0.S.d
