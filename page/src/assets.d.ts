// Files the page imports for their address: the build copies them under /assets/ with a
// content-hashed name and the import gives that path.
declare module '*.png' {
  const url: string;
  export default url;
}
