# The harnesses and the libraries each needs: shared by the libFuzzer build (fuzz/) and the
# corpus replay of the test build (tests/fuzz/).
set(PENVALE_FUZZ_HARNESSES
    document_decoder gbk_round_trip command_arguments drafts_reader drafts_argument image_data_url
    page_request request_uploads)
set(PENVALE_FUZZ_LIBS_document_decoder penvale_documents)
set(PENVALE_FUZZ_LIBS_gbk_round_trip penvale_documents)
set(PENVALE_FUZZ_LIBS_command_arguments penvale_core)
set(PENVALE_FUZZ_LIBS_drafts_reader penvale_core)
set(PENVALE_FUZZ_LIBS_drafts_argument penvale_core)
set(PENVALE_FUZZ_LIBS_image_data_url penvale_images)
set(PENVALE_FUZZ_LIBS_page_request penvale_shell)
set(PENVALE_FUZZ_LIBS_request_uploads penvale_shell)
