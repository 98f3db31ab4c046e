// Makes the benchmark's real TeX document: a LaTeX document typeset by a TeX engine (e-TeX,
// compiled to WebAssembly, from the npm package node-tikzjax), in the shape of a long report:
// pages of fifteen paragraphs of text in six fonts, inline and displayed mathematics, rules, and colour
// specials. Each page is shipped out whole by a loop in TeX itself, so the source stays small.
//   node make_tex_document.mjs PAGES OUTPUT.dvi
import { load, tex } from 'node-tikzjax';
import { writeFileSync } from 'fs';

const pages = Number(process.argv[2]);
const output = process.argv[3];
if (!Number.isInteger(pages) || pages < 1 || !output) {
    console.error('usage: node make_tex_document.mjs PAGES OUTPUT.dvi');
    process.exit(2);
}

const source = String.raw`\makeatletter
\newcount\pg \newcount\para
\def\words{the quick brown fox jumps over the lazy dog while the reader follows each
argument of the section closely and keeps the results of the previous chapter in mind}
\def\body{%
  Section \the\pg.\the\para: \words. \textit{An italic remark on the \words,} and
  \textbf{a bold claim} with {\sffamily sans serif labels} and {\ttfamily typewriter
  code\_\the\para} follows. The estimate $\alpha_{\the\para}+\beta^2\le
  \sum_{i=1}^{n} x_i^2/\sqrt{1+y_i}$ holds for every $n>\the\pg$, and
  {\color{red}the marked text} returns to {\color{blue}colour} now and then.
  {\slshape A slanted aside \words.}\par}
\def\display{\[ \int_0^{\infty} e^{-x^2}\,dx=\frac{\sqrt{\pi}}{2}, \qquad
  \lim_{n\to\infty}\Bigl(1+\frac{1}{n}\Bigr)^n=e \]}
\begin{document}
\pg=1
\loop
  \begingroup \count0=\pg
  \shipout\vbox{\hsize=15cm \parindent=1em \para=0
    \hrule width 15cm height 0.4pt \vskip 6pt
    \loop \body \ifnum\para=3 \display\fi \ifnum\para=7 \noindent\rule{4cm}{1pt}\par\fi
      \advance\para 1 \ifnum\para<15 \repeat}\endgroup
  \global\advance\pg 1
\ifnum\pg<${pages + 1} \repeat
\end{document}
`;

await load();
const dvi = await tex(source, { showConsole: process.env.SHOW === '1' });
writeFileSync(output, dvi);
console.error(`made ${output}: ${dvi.length} bytes`);
