/* A .COM program: one segment, loaded at offset 100h behind the program
   segment prefix, the code from its first byte. The BSS takes no room in
   the file; the start code zeroes it. */
ENTRY(_start)
SECTIONS {
  . = 0x100;
  .text : { *(.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.* COMMON) __bss_end = .; }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
/* What the program needs of its memory block, counted from the program
   segment prefix: the image, the BSS and 2 KiB of stack. */
__memory_needed = __bss_end + 2048;
__memory_paragraphs = (__memory_needed + 15) / 16;
