# The program's version: the project's VERSION, and for a build that is not at its release tag
# (v<VERSION>) what `git describe` adds: "-<commits since the last tag>-g<commit>", and
# "-dirty" for uncommitted changes. Used at configure time (package names) and at every build
# (the generated header), so both say the same for the same checkout.
#
# tw17_describe(<source dir> <project version> <prefix>) sets in the caller:
#   <prefix>_TEXT     "1.0.0" or "1.0.0-12-g1a2b3c4" or "1.0.0-12-g1a2b3c4-dirty"
#   <prefix>_COMMIT   the commit's short hash, "" outside a git checkout
#   <prefix>_BUILD    commits since the last tag (the fourth number of a Windows file version)
function(tw17_describe source_dir project_version prefix)
  set(text "${project_version}")
  set(commit "")
  set(build 0)
  find_program(TW17_GIT git)
  if(TW17_GIT AND EXISTS "${source_dir}/.git")
    execute_process(COMMAND "${TW17_GIT}" -C "${source_dir}" rev-parse --short HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc ERROR_QUIET)
    if(NOT rc EQUAL 0)
      set(commit "")
    endif()
  endif()
  if(commit)
    execute_process(COMMAND "${TW17_GIT}" -C "${source_dir}" describe --tags --match "v[0-9]*"
                            --long --abbrev=7
                    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND described MATCHES "-([0-9]+)-g([0-9a-f]+)$")
      set(build "${CMAKE_MATCH_1}")
    else()
      # No release tag yet: every commit counts.
      execute_process(COMMAND "${TW17_GIT}" -C "${source_dir}" rev-list --count HEAD
                      OUTPUT_VARIABLE build OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT build EQUAL 0)
      string(APPEND text "-${build}-g${commit}")
    endif()
    execute_process(COMMAND "${TW17_GIT}" -C "${source_dir}" diff-index --quiet HEAD --
                    RESULT_VARIABLE dirty ERROR_QUIET)
    if(NOT dirty EQUAL 0)
      string(APPEND text "-dirty")
    endif()
  endif()
  if(build GREATER 65535)
    set(build 65535)
  endif()
  set(${prefix}_TEXT "${text}" PARENT_SCOPE)
  set(${prefix}_COMMIT "${commit}" PARENT_SCOPE)
  set(${prefix}_BUILD "${build}" PARENT_SCOPE)
endfunction()
