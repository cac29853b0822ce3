/* Small-model DOS image: the code segment from image offset 0, then the data segment
   (constants, data, bss, interrupt stack, main stack) starting at the next paragraph.
   Both sections are linked at address 0 of their own segment. */
ENTRY(_start)
SECTIONS
{
  .text 0 : AT(0) {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  __dgroup_lma = ALIGN(LOADADDR(.text) + SIZEOF(.text), 16);
  __dgroup_para = __dgroup_lma >> 4;

  .data 0 : AT(__dgroup_lma) {
    /* offset 0 of the data segment holds nothing, so no object's address is null */
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_size = SIZEOF(.data);

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __quib_istack = .;
    . += 4096;
    __quib_istack_top = .;
    __bss_clear_end = .;
    . += 20000;
    __stack_top = .;
  }
  __dgroup_end = .;

  /* The start-up runs no global constructors: a program that has one must not link. */
  .constructors 0 (INFO) : { KEEP(*(.init_array .init_array.* .ctors .ctors.* .preinit_array .preinit_array.*)) }
  ASSERT(SIZEOF(.constructors) == 0, "a global constructor: the DOS start-up would not run it (initialise the object in code instead)")

  .mzreloc 0 (INFO) : { KEEP(*(.mzreloc)) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
