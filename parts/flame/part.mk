# flame.exe: the flame field, stored at 845000 (its slot ends at 855000).
FLAME_OBJS := $(patsubst %,$(DOS_OBJ)/%.o,parts/flame/flame.cpp parts/flame/flame_dos.cpp) $(PART_COMMON_OBJS)
$(eval $(call DOS_PROGRAM,$(BUILD)/parts/flame.exe,$(FLAME_OBJS),$(PART_LD),--limit=10000 --name=flame))
DOS_PART_EXES += $(BUILD)/parts/flame.exe
-include $(FLAME_OBJS:.o=.d)
