# mivota_add_language_files(): language files built from their sources by the project that ships
# them. find_package(Mivota) brings it in, and so does Mivota's tree taken in as a subproject
# (add_subdirectory, FetchContent).
#
#   mivota_add_language_files(<name> SOURCES <src>...
#     [OUTPUT_DIRECTORY <dir>] [OUTPUT_NAMES <n>...] [OUTPUTS <var>] [ENCODING cp437|utf-8] [ALL])
#
# makes the custom target <name> and one custom command per source, which runs
# `mivota compile -d <dir> --expect <n> <src>`: touching one source builds its language file
# again, and no other (a new mivota builds them all). <dir> is the current binary directory unless OUTPUT_DIRECTORY says
# otherwise (a relative one is taken from there); <var> receives the full paths of the language
# files, in the order of the sources. ENCODING utf-8 reads UTF-8 sources with any line ends.
# ALL builds the target with every build.
#
# The name of each language file (<PROGNAME>.<LANGID>, from inside its source) is asked of the
# installed `mivota compile --print-output` when the project is configured, or, where Mivota is
# built in the same project or for another machine, taken from OUTPUT_NAMES, one per source. A
# source that later gives another name fails its build through --expect, with a message to run
# cmake again. Two sources with one output in one directory are a configure error.
include_guard(GLOBAL)

function(mivota_add_language_files name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALL" "OUTPUT_DIRECTORY;OUTPUTS;ENCODING"
    "SOURCES;OUTPUT_NAMES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mivota_add_language_files(${name}): unknown arguments "
      "${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "mivota_add_language_files(${name}): no SOURCES given")
  endif()
  if(NOT TARGET Mivota::mivota)
    message(FATAL_ERROR "mivota_add_language_files(${name}): Mivota::mivota is not defined: "
      "find_package(Mivota) or add_subdirectory() Mivota's tree first")
  endif()

  set(encoding)
  if(DEFINED arg_ENCODING)
    if(NOT arg_ENCODING MATCHES "^(cp437|utf-8)$")
      message(FATAL_ERROR "mivota_add_language_files(${name}): ENCODING is cp437 or utf-8, "
        "not '${arg_ENCODING}'")
    endif()
    set(encoding --encoding ${arg_ENCODING})
  endif()

  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  if(DEFINED arg_OUTPUT_DIRECTORY)
    cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIRECTORY BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      NORMALIZE OUTPUT_VARIABLE dir)
  endif()
  string(REGEX REPLACE "(.)/$" "\\1" dir "${dir}")

  set(sources)
  foreach(source IN LISTS arg_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND sources ${source})
  endforeach()
  list(LENGTH sources count)

  # The output names: given, or asked of the installed mivota, which reads each source's
  # keyword lines (a fault of a string line is left to the build).
  get_target_property(imported Mivota::mivota IMPORTED)
  if(DEFINED arg_OUTPUT_NAMES)
    set(names ${arg_OUTPUT_NAMES})
    list(LENGTH names named)
    if(NOT named EQUAL count)
      message(FATAL_ERROR "mivota_add_language_files(${name}): ${named} OUTPUT_NAMES for "
        "${count} SOURCES: give one per source")
    endif()
  elseif(imported AND NOT CMAKE_CROSSCOMPILING)
    get_target_property(mivota Mivota::mivota LOCATION)
    execute_process(COMMAND ${mivota} compile --print-output ${encoding} -- ${sources}
      RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "mivota_add_language_files(${name}): the output names of the "
        "sources:\n${errors}")
    endif()
    string(REGEX REPLACE "\n$" "" printed "${printed}")
    string(REPLACE "\n" ";" names "${printed}")
  else()
    message(FATAL_ERROR "mivota_add_language_files(${name}): give OUTPUT_NAMES, one per source: "
      "the mivota built by this project cannot be run while it is configured")
  endif()

  set(outputs)
  foreach(source output_name IN ZIP_LISTS sources names)
    set(output ${dir}/${output_name})
    # One output from two sources, in this call or another: the later would replace the earlier.
    get_property(earlier GLOBAL PROPERTY "mivota_language_file:${output}")
    if(earlier)
      message(FATAL_ERROR "mivota_add_language_files(${name}): ${source} and ${earlier} have "
        "the same language file ${output}")
    endif()
    set_property(GLOBAL PROPERTY "mivota_language_file:${output}" ${source})
    cmake_path(RELATIVE_PATH output BASE_DIRECTORY ${CMAKE_BINARY_DIR} OUTPUT_VARIABLE shown)
    add_custom_command(OUTPUT ${output}
      COMMAND Mivota::mivota compile -d ${dir} --expect ${output_name} ${encoding} -- ${source}
      DEPENDS ${source} $<TARGET_FILE:Mivota::mivota>
      COMMENT "Compiling language file ${shown}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()

  set(all)
  if(arg_ALL)
    set(all ALL)
  endif()
  add_custom_target(${name} ${all} DEPENDS ${outputs} SOURCES ${sources})
  if(DEFINED arg_OUTPUTS)
    set(${arg_OUTPUTS} ${outputs} PARENT_SCOPE)
  endif()
endfunction()
