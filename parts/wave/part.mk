# wave.exe: the waving picture, the Container's last object (855000). Its image carries the
# picture in a segment of its own: the closing picture of the content, written by picgen.
WAVE_PICTURE := $(BUILD)/parts/gen/wave_pic.bin
WAVE_OBJS := $(patsubst %,$(DOS_OBJ)/%.o,parts/wave/wave.cpp parts/wave/wave_dos.cpp parts/wave/picture.S) \
             $(PART_COMMON_OBJS)
$(WAVE_PICTURE): $(BUILD)/bin/picgen assets/font/font.txt
	@mkdir -p $(dir $@)
	$< closing $@
$(DOS_OBJ)/parts/wave/picture.S.o: $(WAVE_PICTURE)
$(DOS_OBJ)/parts/wave/picture.S.o: DOS_ASFLAGS += -DWAVE_PICTURE_FILE='"$(abspath $(WAVE_PICTURE))"'
$(eval $(call DOS_PROGRAM,$(BUILD)/parts/wave.exe,$(WAVE_OBJS),$(PART_LD),--name=wave))
DOS_PART_EXES += $(BUILD)/parts/wave.exe
-include $(WAVE_OBJS:.o=.d)
