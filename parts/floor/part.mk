# floor.exe: the texture floor, stored at 40000 (its slot ends at 104000).
FLOOR_OBJS := $(patsubst %,$(DOS_OBJ)/%.o,parts/floor/floor.cpp parts/floor/floor_dos.cpp) $(PART_COMMON_OBJS)
$(eval $(call DOS_PROGRAM,$(BUILD)/parts/floor.exe,$(FLOOR_OBJS),$(PART_LD),--limit=64000 --name=floor))
DOS_PART_EXES += $(BUILD)/parts/floor.exe
-include $(FLOOR_OBJS:.o=.d)
