# tf_embed(OUT_VAR sym1 file1 sym2 file2 ...)
# Embeds each file through the assembler's .incbin, which keeps compile times short.
# Each symbol is reachable through resources/embedded.h as tf_res::sym().
function(tf_embed out_var)
  # ELF objects say their stack is not executable; PE objects have no such note.
  set(stack_note "    .section .note.GNU-stack,\"\",@progbits\n")
  if(WIN32)
    set(stack_note "")
  endif()
  set(args ${ARGN})
  set(sources)
  list(LENGTH args n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} sym)
    list(GET args ${j} file)
    set(asm ${CMAKE_BINARY_DIR}/embed/${sym}.S)
    file(WRITE ${asm}.in
"    .section .rodata
    .global tf_embed_${sym}_begin
    .global tf_embed_${sym}_end
    .balign 16
tf_embed_${sym}_begin:
    .incbin \"${file}\"
tf_embed_${sym}_end:
    .byte 0
${stack_note}")
    configure_file(${asm}.in ${asm} COPYONLY)
    set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
    list(APPEND sources ${asm})
  endforeach()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
