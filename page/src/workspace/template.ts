import { iconSvg } from './icons';

/** The markup of every region of the window; only fixed texts, never data. */
export function pageTemplate(iconUrl: string): string {
  return `
<header class="toolbar">
  <div class="brand"><img src="${iconUrl}" alt="">Penvale</div>
  <div class="tools">
    <button id="open" title="打开文件 Ctrl+O">${iconSvg('folder')}<span>打开</span></button>
    <button id="new" title="新建 Ctrl+N">${iconSvg('plus')}<span>新建</span></button>
    <span class="separator"></span>
    <button id="save" title="保存 Ctrl+S">${iconSvg('save')}<span>保存</span></button>
    <button id="save-as" title="另存为 Ctrl+Shift+S">另存为</button>
  </div>
  <div class="right-tools">
    <button id="image-settings" class="icon" title="图片保存目录">${iconSvg('image')}</button>
    <button id="default-apps" class="icon" title="设为 TXT / Markdown 默认打开工具">↗</button>
    <button id="find-toggle" class="icon" title="查找 / 替换 Ctrl+F">${iconSvg('search')}</button>
    <button id="outline-toggle" class="icon" title="文档大纲">${iconSvg('outline')}</button>
    <button id="theme" class="icon" title="切换浅色 / 深色">${iconSvg('theme')}</button>
    <button id="toggle" class="mode">阅读</button>
  </div>
</header>
<nav class="tab-bar" aria-label="文档标签">
  <div id="tabs" role="tablist"></div>
  <button id="new-tab" class="tab-plus" title="新建文档">＋</button>
</nav>
<div id="find-panel" hidden>
  <input id="find-text" placeholder="查找当前文档" aria-label="查找">
  <span id="find-count"></span>
  <button id="find-prev" title="上一个">↑</button>
  <button id="find-next" title="下一个">↓</button>
  <label><input type="checkbox" id="find-case">区分大小写</label>
  <input id="replace-text" placeholder="替换为" aria-label="替换为">
  <button id="replace">替换</button>
  <button id="replace-all">全部替换</button>
  <button id="find-close" title="关闭查找">×</button>
</div>
<div id="format-bar" hidden>
  <button data-format="bold" title="加粗 Ctrl+B"><b>B</b></button>
  <button data-format="italic" title="斜体 Ctrl+I"><i>I</i></button>
  <button data-format="heading" title="二级标题">H₂</button>
  <button data-format="list" title="列表">☷</button>
  <button data-format="quote" title="引用">❞</button>
  <button data-format="link" title="链接 Ctrl+K">链接</button>
  <button data-format="code" title="代码块">&lt;/&gt;</button>
  <button id="insert-image" title="插入图片">${iconSvg('image')}</button>
</div>
<div id="conflict" hidden>
  <span>磁盘文件已变化，自动保存已暂停。</span>
  <button id="reload">重新读取</button>
  <button id="conflict-save-as">另存为</button>
</div>
<main class="workspace">
  <aside id="outline" hidden>
    <div class="outline-title">文档大纲</div>
    <div id="headings"></div>
  </aside>
  <section class="document">
    <div id="editor" hidden></div>
    <article id="preview" hidden></article>
    <div id="empty">
      <img src="${iconUrl}" alt="">
      <h1>打开一份文档</h1>
      <p>阅读 Markdown，也随手记下新的文字。</p>
      <button id="empty-open">打开文件</button>
      <button id="empty-new">新建文档</button>
      <small>支持 .md · .markdown · .txt，可同时打开多个文件</small>
    </div>
  </section>
</main>
<footer>
  <span id="status">就绪</span>
  <div>
    <button id="zoom-out" title="缩小字号">A−</button>
    <button id="zoom-reset" title="恢复字号">100%</button>
    <button id="zoom-in" title="放大字号">A＋</button>
    <span id="count"></span>
    <span class="version">0.2.1</span>
  </div>
</footer>
<dialog id="confirm">
  <h2 id="confirm-title"></h2>
  <p id="confirm-text"></p>
  <div>
    <button data-choice="cancel">取消</button>
    <button data-choice="discard">不保存</button>
    <button data-choice="save" class="primary">保存</button>
  </div>
</dialog>
<input id="image-input" type="file" hidden accept="image/png,image/jpeg,image/gif,image/webp,image/bmp">
`;
}
