# points.exe: the point scenes (DEMO3D on the small run time, with ASM3D32 and GRAPH256),
# stored at 104000 (its slot ends at 124000).
POINTS_OBJS := $(patsubst %,$(DOS_OBJ)/%.o,parts/points/demo3d.cpp parts/points/asm3d32.cpp \
                 parts/points/graph256.cpp parts/points/points_dos.cpp parts/common/runtime.cpp) \
               $(PART_COMMON_OBJS)
$(eval $(call DOS_PROGRAM,$(BUILD)/parts/points.exe,$(POINTS_OBJS),$(PART_LD),--limit=20000 --name=points))
DOS_PART_EXES += $(BUILD)/parts/points.exe
-include $(POINTS_OBJS:.o=.d)
