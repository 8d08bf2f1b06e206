# libstdc++ 12's <expected> is hidden from clang 14 (its guard asks for __cpp_concepts >=
# 202002L, which clang 14 does not claim) and, once shown, does not compile there: it relies on
# choosing among constrained copy/move constructors and destructors (P0848), which clang 14
# lacks, so the defaulted trivial ones win and std::expected<T, std::string> is uncopyable and
# undestroyable. Predefining __cpp_concepts is no way out: <variant> would switch to the same
# constrained destructors. Instead this build includes a copy of the header with the guard
# reduced to the language version and the trivial special members dropped, leaving only the
# general ones: the same behaviour, just never trivially copyable. The copy is made from the
# installed header at configure time and only clang builds see it.
set(expected_compat_dir ${CMAKE_BINARY_DIR}/clang14_compat)
file(MAKE_DIRECTORY ${expected_compat_dir})
execute_process(
  COMMAND perl -0pe [[
    s/__cplusplus > 202002L && __cpp_concepts >= 202002L/__cplusplus > 202002L/;
    s/^ *(?:constexpr )?(?:expected\((?:const )?expected&&?\)|~expected\(\)) = default;\n//mg;
    s/\n\s*&& \(!is_trivially_(copy|move)_constructible_v<_Tp>\n\s*\|\| !is_trivially_\1_constructible_v<_Er>\)//g;
    s/\n\s*&& \(!is_trivially_(copy|move)_constructible_v<_Er>\)//g;
    s/\n\s*requires \(!is_trivially_destructible_v<_Tp>\)\n\s*\|\| \(!is_trivially_destructible_v<_Er>\)//g;
    s/ requires \(!is_trivially_destructible_v<_Er>\)//g;
  ]] /usr/include/c++/12/expected
  OUTPUT_FILE ${expected_compat_dir}/expected.new
  RESULT_VARIABLE patch_result)
file(READ ${expected_compat_dir}/expected.new patched_expected)
if(NOT patch_result EQUAL 0 OR patched_expected MATCHES "is_trivially_destructible_v<_Er>\\)\n"
   OR patched_expected MATCHES "~expected\\(\\) = default")
  message(FATAL_ERROR "could not adapt libstdc++'s <expected> for clang 14")
endif()
# A new copy of the same text would rebuild every source at each configure.
file(COPY_FILE ${expected_compat_dir}/expected.new ${expected_compat_dir}/expected ONLY_IF_DIFFERENT)
include_directories(SYSTEM BEFORE ${expected_compat_dir})
