/* A .COM file: one flat image loaded at offset 0x100 of a single 64 KiB
   segment that also holds the bss and, at the top of the block DOS gives,
   the stack.  The block must reach __memory_need, counted from the PSP. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest call chain takes under 600 bytes; the rest is for interrupt
   handlers and resident programs, which borrow the program's stack. */
STACK_SIZE = 0x800;

SECTIONS
{
    . = 0x100;
    .text : { *(.text.entry) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs constructors here, so there must be none. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}

__memory_need = ALIGN(__bss_end, 16) + STACK_SIZE;

ASSERT(SIZEOF(.init_array) == 0, "global constructors would never run")
ASSERT(__memory_need <= 0x10000 - 16, "image and bss leave no room for the stack")
