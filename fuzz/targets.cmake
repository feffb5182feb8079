# How a fuzz target links, from its file name: "_sim" in the name links the simulator library, a
# "_qt" ending links Qt Core through qz_link, anything else only the core library. Shared by the
# libFuzzer build and the corpus replay of the ordinary builds.
function(qz_fuzz_target_library name out)
    if(name MATCHES "_sim")
        set(${out} qz_sim PARENT_SCOPE)
    elseif(name MATCHES "_qt$")
        set(${out} qz_link PARENT_SCOPE)
    else()
        set(${out} qz_core PARENT_SCOPE)
    endif()
endfunction()
