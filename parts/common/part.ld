/* Small-model part program: the code segment from image offset 0; then, if the program
   has any, a far data segment of its own (.fardata, reached through a relocated segment
   word); then the data segment (constants, data, bss, interrupt stack, stack). Every
   segment is linked at address 0 of its own. */
ENTRY(_start)
SECTIONS
{
  .text 0 : AT(0) {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  __far_lma = ALIGN(LOADADDR(.text) + SIZEOF(.text), 16);
  __far_para = __far_lma >> 4;

  .fardata 0 : AT(__far_lma) {
    KEEP(*(.fardata .fardata.*))
    . = ALIGN(16);
  }
  __dgroup_lma = ALIGN(__far_lma + SIZEOF(.fardata), 16);
  __dgroup_para = __dgroup_lma >> 4;

  .data 0 : AT(__dgroup_lma) {
    /* offset 0 of the data segment holds nothing, so no object's address is null */
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(16);
  }

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __quib_istack = .;
    . += 1024;
    __quib_istack_top = .;
    __bss_clear_end = .;
    . += 8192;
    __stack_top = .;
  }
  __dgroup_end = .;
  /* the prefix and everything from the load segment to the top of the stack */
  __part_paragraphs = 0x10 + ((__dgroup_lma + __dgroup_end + 15) >> 4);

  /* The start-up runs no global constructors: a program that has one must not link. */
  .constructors 0 (INFO) : { KEEP(*(.init_array .init_array.* .ctors .ctors.* .preinit_array .preinit_array.*)) }
  ASSERT(SIZEOF(.constructors) == 0, "a global constructor: the DOS start-up would not run it (initialise the object in code instead)")

  .mzreloc 0 (INFO) : { KEEP(*(.mzreloc)) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
